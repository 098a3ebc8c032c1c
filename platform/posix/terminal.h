// The terminal's mode, shared by the keyboard waits, the console form of
// the open-file dialog (which reads a whole line as the user edits it) and
// the run's ending handlers.
#ifndef QUELLMARK_PLATFORM_POSIX_TERMINAL_H
#define QUELLMARK_PLATFORM_POSIX_TERMINAL_H

// Gives a held terminal its own mode back (echo, line editing) for a line
// of text, and takes it again afterwards. Nothing happens when the
// keyboard is not held or is no terminal.
void LendTerminalForLine();
void TakeTerminalBack();

// Gives the terminal back as it was before a key wait changed it; safe in
// a signal handler.
void RestoreTerminalOnSignal();

#endif
