// The operating system as the front end needs it besides the files: the
// command line and the paths it names, the console's language and texts,
// the ending signals, the keyboard and the open-file dialog. One
// implementation per platform lives in platform/posix/ and platform/win32/.
#ifndef QUELLMARK_PLATFORM_CONSOLE_H
#define QUELLMARK_PLATFORM_CONSOLE_H

#include <cstddef>
#include <string>

#include "platform/path_kind.h"

// ---- The command line ------------------------------------------------------

// The number of command-line arguments, the program's name included, and
// the index-th of them (1 for the first) with its kind. On Windows they
// come from the wide command line, so that no name is replaced by a
// look-alike; elsewhere they are argv as it stands. The text stays valid
// until the next call.
int CountProgramArguments(int argc);
const char* ProgramArgument(char** argv, int index, PathKind* kind);

// The path the user named, of the current kind, as the file it names is
// called, before any name is derived from it: on Windows a short (8.3)
// name is expanded to the long one and a drive-relative path ("Q:",
// "Q:sub") is made full against that drive's current folder; any other
// path, and every path elsewhere, stays as it stands. *kind is set to the
// kind of *resolved.
void ResolveNamedPath(const char* path, std::string* resolved, PathKind* kind);

// The process's current folder, so that it can be given back exactly: its
// path with the kind it is written in (on Windows UTF-8 when the code page
// cannot hold it), and a path of the current kind to make current. False
// when the buffer cannot hold it, or the folder cannot be made current.
bool GetCurrentFolder(char* buffer, std::size_t size, PathKind* kind);
bool SetCurrentFolder(const char* path);

// From this call on, pages and folders are opened so that reading them
// leaves their times of last access as they were, where the system allows
// it: for a run that promises to change nothing. Not on Windows, where a
// handle that keeps the time needs the right to change a file's times,
// more than reading needs.
void KeepAccessTimes();

// ---- Console ---------------------------------------------------------------

// While on, what the console calls write goes to the console the keys are
// typed on as well, where standard output is not a console (a log file, a
// pipe): a question reaches the person who must answer it.
void ShowOnKeyConsole(bool on);

// Writes a Shift-JIS text so that it reaches the reader intact. On Windows:
// the bytes as they stand on a Shift-JIS console and where output is no
// console, converted on a console of another code page. Elsewhere: in the
// locale's character set wherever the output goes, the bytes as they stand
// where that is Shift-JIS or cannot hold the text.
void WriteShiftJisText(const char* text);

// True when the system's default locale is Japanese: on Windows its
// language is Japan's, elsewhere the locale variables that choose the
// messages' language name a Japanese locale. False when it cannot be told.
bool IsJapaneseLocale();

// ---- Ending -----------------------------------------------------------------

// Installed once for the whole run: Ctrl-C, a terminal closing or a request
// to end (SIGINT, SIGTERM, SIGHUP, SIGQUIT; the console's close events)
// give the terminal back, delete the live temporary file and end the
// program as the signal would. A reader that went away (SIGPIPE) and a
// write past the file size limit (SIGXFSZ) are no reason to end.
void InstallEndingHandlers();

// ---- Keyboard --------------------------------------------------------------

constexpr int kNoKey = 0;
constexpr int kInputEnded = -1;  // input is no console, and it has ended

// Keys are read only between these two calls; the console is given back as
// it was on every way out. The calls nest: a run holds the keyboard from
// its disclaimer to its closing key, so that keys typed meanwhile show
// nowhere, and its prompts take it again inside.
void BeginKeyWait();
void EndKeyWait();

// True when the keys come from a console a person types on, false for a
// pipe, a file or no input at all.
bool KeysComeFromConsole();

// A key that waits, taken without waiting: its code (1 to 255), kNoKey
// when none waits, kInputEnded when a piped or redirected input is over.
int PollKeyboard();

// Pauses for milliseconds, returning early when input arrives, so that a wait
// for a key need not spin.
void PauseForInput(int milliseconds);

// ---- Open-file dialog ------------------------------------------------------

struct FileDialogRequest {
	const char* title;
	const char* filter;  // description, zero, patterns, zero, and a final zero
	const char* initialFolder;  // a path of the current kind
	const char* defaultExtension;
	bool allowMultiple;
	char* selection;  // filled in the dialog's two shapes (see PickAndProcessFiles)
	std::size_t selectionSize;
	PathKind* kind;   // when not null, set to the kind of every name in selection
	bool* failed;     // when not null, set when nothing could be chosen for a
	                  // reason other than the user's (a line has said why)
	bool* tooLarge;   // when not null, set when a choice did not fit in selection
};

#if defined(_WIN32)

// Shows the system's open-file dialog: true when the user confirmed a
// choice. False for a cancel, and for a choice too large for the selection
// (*tooLarge set then), which is no choice at all.
bool ShowOpenFileDialog(const FileDialogRequest& request);

#else

// A system without a dialog of its own has the front end show one (see
// console/picker.h): a graphical chooser run as a program of its own, or
// a form on the console. These are the calls under them.

// The full path of an executable called name on PATH, into buffer.
bool FindProgram(const char* name, char* buffer, std::size_t size);

// How a program run for its answer ended: it exited (code its status), or
// it could not be started or waited for (code the system's error code), or
// a signal ended it (code the signal).
enum ProgramEndingKind { kProgramExited, kProgramNotStarted, kProgramNotAwaited, kProgramSignalled };
struct ProgramEnding {
	ProgramEndingKind kind;
	int code;
	bool answerTooLong;  // it wrote more than answer holds
};

// Runs program with argv (no shell), its input and error stream on
// /dev/null, and collects what it writes to its output into answer
// (zero-terminated; what does not fit is read and passed over).
ProgramEnding RunProgramForAnswer(const char* program, char* const argv[], char* answer,
    std::size_t size);

// The display the environment names for a graphical session: DISPLAY when
// it is set, else WAYLAND_DISPLAY (*wayland then true); null when neither is.
const char* NamedDisplay(bool* wayland);

// True when the environment names a graphical session.
bool HaveGraphicalSession();

// True when a display that the environment names answers, so that a
// chooser started on it does not end as if cancelled.
bool ReachGraphicalSession();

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

// Gives a held terminal its own mode back (echo, line editing) for a line
// of text, and takes it again afterwards. Nothing happens when the
// keyboard is not held or is no terminal.
void LendTerminalForLine();
void TakeTerminalBack();

enum LineRead { kLineRead, kLineEnded, kLineTooLong };

// One line of standard input without its line feed (or its CR LF), read
// byte by byte so that nothing after it is taken from the keys: up to
// size - 1 bytes and a zero, the rest of a longer line passed over
// (kLineTooLong). kLineEnded at the end of the input before any byte.
LineRead ReadInputLine(char* line, std::size_t size);

#endif

#endif
