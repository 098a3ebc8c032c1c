// The pieces of the open-file dialog on POSIX: a graphical chooser run as
// a program of its own, a form on the console where there is none, and
// the selection buffer that both fill.
#ifndef QUELLMARK_PLATFORM_POSIX_DIALOG_H
#define QUELLMARK_PLATFORM_POSIX_DIALOG_H

#include <cstddef>

#include "platform/console.h"

// The full path of an executable called name on PATH, into buffer.
bool FindProgram(const char* name, char* buffer, std::size_t size);

// RunDialogProgram's result when the program wrote more than answer holds.
constexpr int kAnswerTooLong = -2;

// Runs program with argv (no shell), its input and error stream on
// /dev/null, and collects what it writes to its output into answer
// (zero-terminated). Returns its exit status; -1 when it could not be run
// or was killed, kAnswerTooLong when it wrote more than answer holds; why
// then says what happened, for a line of the user's.
int RunDialogProgram(const char* program, char* const argv[], char* answer, std::size_t size,
    char* why, std::size_t whySize);

// True when the environment names a graphical session (DISPLAY or
// WAYLAND_DISPLAY).
bool HaveGraphicalSession();

// True when the display that the environment names answers; else false,
// with why saying which display could not be reached.
bool ReachGraphicalSession(char* why, std::size_t size);

// count zero-terminated paths, one after another, into the selection in
// the dialog's two shapes: one path as it is, 0, 0; several as their
// common folder, 0, each path's rest below it and 0, and a final 0.
// False when they do not fit.
bool FillSelection(const char* paths, std::size_t count, const FileDialogRequest& request);

// True for the bytes that a pattern reads as more than themselves.
bool IsPatternByte(char byte);

// text with a backslash before each pattern byte, so that a pattern holds
// it as it is; its length, 0 when it does not fit size.
std::size_t EscapeForPattern(const char* text, char* out, std::size_t size);

using PatternMatchVisit = bool (*)(void* context, const char* path);

// Calls visit with each path that pattern matches, in byte order, until
// visit gives false. The number of paths visited (0 when none matched),
// or -1 when the folders could not be read.
long ExpandPattern(const char* pattern, PatternMatchVisit visit, void* context);

// The dialog as a form on the console: shows the title and the filter,
// reads names from one line of standard input; a name with * or ? is
// expanded to the paths it matches, and one that matches nothing is said.
// Names that do not fit the selection are said too, and set
// request.failed.
bool ShowConsoleDialog(const FileDialogRequest& request);

#endif
