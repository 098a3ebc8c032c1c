// The operating system as this program needs it: binary files, delete, a
// rename that never replaces, path separators, and the console. One
// implementation per platform lives in platform/posix/ and platform/win32/.
// Results are integers: 0 for success, a positive system error code otherwise.
#ifndef QUELLMARK_PLATFORM_PLATFORM_H
#define QUELLMARK_PLATFORM_PLATFORM_H

#include <cstddef>
#include <cstdint>

// ---- Files -----------------------------------------------------------------

using FileHandle = std::intptr_t;
constexpr FileHandle kNoFile = -1;

// RemoveFile's result when there was no file of that name.
constexpr int kNoSuchFile = -1;

int OpenFileForReading(const char* path, FileHandle* file);

// Creates the file afresh: a file of that name is deleted first, and a
// link is never followed into another file. When model is an open file,
// the new file gets the model's permission bits, so that a cleaned copy is
// no more readable (and no less writable) than the page it replaces.
int CreateFileForWriting(const char* path, FileHandle model, FileHandle* file);

// Fills buffer with up to size bytes. Returns the count, 0 at the end of the
// file, or -1 with *error set to the system's error code.
long ReadFileBytes(FileHandle file, void* buffer, std::size_t size, int* error);

// Writes all size bytes or returns the error code that stopped it.
int WriteFileBytes(FileHandle file, const void* bytes, std::size_t size);

// Moves the next read to offset bytes from the file's start.
int SeekFile(FileHandle file, std::int64_t offset);

int CloseFile(FileHandle file);

// 0 when removed, kNoSuchFile when nothing had that name, else an error code.
int RemoveFile(const char* path);

// Renames from to to, failing (never replacing) when to exists.
int RenameWithoutReplacing(const char* from, const char* to);

// The platform's message for an error code, for reports ("No space left...").
const char* DescribeError(int error);

// ---- Paths -----------------------------------------------------------------

bool IsPathSeparator(char c);
char PathSeparator();

// The process's current folder (_getcwd, _chdir).
bool GetCurrentFolder(char* buffer, std::size_t size);
bool SetCurrentFolder(const char* path);

// ---- Console ---------------------------------------------------------------

// Writes bytes to standard output as they stand and flushes them, so that
// they are on the console before the program goes on.
void WriteConsoleBytes(const char* bytes, std::size_t size);

// Writes a Shift-JIS text so that it reaches the reader intact: the bytes as
// they stand where the console or locale uses Shift-JIS, or where output is
// no console; converted to the console's character set elsewhere.
void WriteShiftJisText(const char* text);

// The language identifier of the system's default locale as four hex digits
// and a terminator ("0411" for Japanese), as GetLocaleInfoA gives it with
// LOCALE_SYSTEM_DEFAULT and LOCALE_ILANGUAGE. False when it cannot be told.
bool QuerySystemLanguage(char* buffer, std::size_t size);

// ---- Keyboard --------------------------------------------------------------

constexpr int kNoKey = 0;
constexpr int kInputEnded = -1;  // input is no console, and it has ended

// Keys are read only between these two calls; the console is given back as
// it was on every way out.
void BeginKeyWait();
void EndKeyWait();

// _kbhit, then _getch when a key waits: the key's code (1 to 255), kNoKey
// when none waits, kInputEnded when a piped or redirected input is over.
int PollKeyboard();

// Sleep(milliseconds), returning early when input arrives, so that a wait
// for a key need not spin.
void PauseForInput(int milliseconds);

// ---- Open-file dialog ------------------------------------------------------

struct FileDialogRequest {
	const char* title;
	const char* filter;  // description, zero, patterns, zero, and a final zero
	const char* initialFolder;
	const char* defaultExtension;
	bool allowMultiple;
	char* selection;  // filled in the dialog's two shapes (see PickAndProcessFiles)
	std::size_t selectionSize;
};

// GetOpenFileNameA: true when the user confirmed a choice.
bool ShowOpenFileDialog(const FileDialogRequest& request);

#endif
