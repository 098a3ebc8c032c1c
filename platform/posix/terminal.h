// The terminal's mode as the keyboard waits leave it, for the run's ending
// handlers.
#ifndef QUELLMARK_PLATFORM_POSIX_TERMINAL_H
#define QUELLMARK_PLATFORM_POSIX_TERMINAL_H

// Gives the terminal back as it was before a key wait changed it; safe in
// a signal handler.
void RestoreTerminalOnSignal();

#endif
