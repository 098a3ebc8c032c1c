// Between the keyboard and the ending handlers: the terminal's mode.
#ifndef QUELLMARK_PLATFORM_POSIX_TERMINAL_H
#define QUELLMARK_PLATFORM_POSIX_TERMINAL_H

// Gives the terminal back as it was before a key wait changed it; safe in
// a signal handler.
void RestoreTerminalOnSignal();

#endif
