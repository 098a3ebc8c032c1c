// The terminal between the keyboard waits and the console form of the
// open-file dialog, which reads a whole line as the user edits it.
#ifndef QUELLMARK_PLATFORM_POSIX_TERMINAL_H
#define QUELLMARK_PLATFORM_POSIX_TERMINAL_H

// Gives a held terminal its own mode back (echo, line editing) for a line
// of text, and takes it again afterwards. Nothing happens when the
// keyboard is not held or is no terminal.
void LendTerminalForLine();
void TakeTerminalBack();

#endif
