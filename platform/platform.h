// The operating system as this program needs it: binary files, delete, a
// rename that never replaces, path separators, and the console. One
// implementation per platform lives in platform/posix/ and platform/win32/.
// Results are integers: 0 for success, a positive system error code otherwise.
#ifndef QUELLMARK_PLATFORM_PLATFORM_H
#define QUELLMARK_PLATFORM_PLATFORM_H

#include <cstddef>
#include <cstdint>

// ---- Path kinds ------------------------------------------------------------

// How the bytes of the paths (and of the texts that name them) are read:
// in the system's code page, as everywhere on POSIX and for every name the
// Windows code page holds exactly; or as UTF-8, for a Windows name that
// the code page cannot hold, so that no substitute ever names a file.
enum PathKind { kCodePagePath, kUtf8Path };

// The kind of the paths handed to the file calls, the error texts and the
// console writer until the next call. One job runs at a time, and its
// caller sets the kind of its path before it and gives it back after.
void UsePathKind(PathKind kind);
PathKind CurrentPathKind();

// The number of command-line arguments, the program's name included, and
// the index-th of them (1 for the first) with its kind. On Windows they
// come from the wide command line, so that no name is replaced by a
// look-alike; elsewhere they are argv as it stands. The text stays valid
// until the next call.
int CountProgramArguments(int argc);
const char* ProgramArgument(char** argv, int index, PathKind* kind);

// ---- Files -----------------------------------------------------------------

using FileHandle = std::intptr_t;
constexpr FileHandle kNoFile = -1;

// RemoveFile's and IdentifyName's result when there was no file of that name.
constexpr int kNoSuchFile = -1;
// OpenPage's result for a name that leads to no regular file: a pipe, a
// device or a socket, which could block the run or never end.
constexpr int kNotRegularFile = -2;
// CreateTemporaryFile's result when another run holds the file at the name.
constexpr int kFileInUse = -3;

// Where a file is: two names lead to one file when both parts match.
struct FileId {
	std::uint64_t volume;
	std::uint64_t index;
};

inline bool IsSameFile(const FileId& a, const FileId& b)
{
	return a.volume == b.volume && a.index == b.index;
}

// An open page and what it carries besides its bytes.
struct OpenedPage {
	FileHandle file;
	FileId id;
	std::uint32_t mode;   // POSIX permission bits; Windows file attributes
	std::uint32_t owner;  // POSIX user and group ids
	std::uint32_t group;
	std::int64_t size;    // bytes when it was opened
};

// Opens a regular file for reading, never waiting on a pipe or a device.
int OpenPage(const char* path, OpenedPage* page);

// The file at path itself (*name: a link is not followed) and the file it
// leads to (*file). kNoSuchFile when nothing has that name.
int IdentifyName(const char* path, FileId* name, FileId* file);

int IdentifyFile(FileHandle file, FileId* id);

// Creates a new file at path, writable by its owner only, and holds it for
// this run until it is closed: another run that meets it gets kFileInUse. A
// file left at the name by no live run (and a link) is deleted first; a
// link is never followed into another file.
int CreateTemporaryFile(const char* path, FileHandle* file);

// What CopyPageTraits could not give the copy.
enum PageTrait {
	kTraitPermissions = 1,
	kTraitOwner = 2,
	kTraitGroup = 4,
	kTraitAccessList = 8,
	kTraitAttributes = 16,
};

// Gives copy what page carries: permissions, owner and group where allowed,
// access lists and extended attributes (on Windows the read-only, hidden
// and system attributes). Never gives the group more than it had. Returns
// the traits that could not be kept, *error the first failure's code.
int CopyPageTraits(const OpenedPage& page, FileHandle copy, int* error);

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

// Renames from to to in one step, replacing a file at to: a failure leaves
// both as they were.
int RenameReplacing(const char* from, const char* to);

// The platform's message for an error code, for reports ("No space left...").
const char* DescribeError(int error);

// ---- Paths -----------------------------------------------------------------

bool IsPathSeparator(char c);
char PathSeparator();

// The process's current folder, so that it can be given back exactly: its
// path with the kind it is written in (on Windows UTF-8 when the code page
// cannot hold it), and a path of the current kind to make current. False
// when the buffer cannot hold it, or the folder cannot be made current.
bool GetCurrentFolder(char* buffer, std::size_t size, PathKind* kind);
bool SetCurrentFolder(const char* path);

// ---- Folders ---------------------------------------------------------------

enum EntryKind {
	kPathMissing,     // nothing by that name, or it cannot be looked at
	kPathFile,        // a regular file, or a link to one
	kPathFolder,      // a folder (named as an argument: also a link to one)
	kPathFolderLink,  // met in a listing: a link (or junction) to a folder
	kPathOther,       // a device, a pipe, a socket, a dangling link
};

// What a path names, links followed: the user named it.
EntryKind KindOfPath(const char* path);

// name is written in nameKind: the current path kind when that holds it
// exactly, else UTF-8 (a Windows name the code page cannot hold).
using FolderEntryVisit = void (*)(void* context, const char* name, PathKind nameKind,
    EntryKind kind);

// Calls visit for each entry of a folder other than "." and "..", in the
// system's order, links not followed (FindFirstFileW, FindNextFileW). The
// folder's path, of the current kind, ends in a separator, so that no name
// handling is needed here. 0 when the whole folder was listed, else the
// error code that stopped it (entries seen before it were visited).
int ListFolder(const char* folderWithSeparator, FolderEntryVisit visit, void* context);

// The length of path, of the current kind, written as a UTF-8 path: the
// folder part of a name listed as UTF-8. Up to size - 1 bytes and a zero
// are stored; 0 when it does not convert (or is empty).
std::size_t PathAsUtf8(const char* path, char* buffer, std::size_t size);

// ---- Console ---------------------------------------------------------------

// Writes a text of the current path kind's code page so that it is on the
// console before the program goes on: to a pipe or a file the bytes as
// they stand; on a Windows console of another code page as characters.
void WriteConsoleBytes(const char* bytes, std::size_t size);

// WriteConsoleBytes for bytes whose line ends are their own: to a pipe
// or a file not one byte is changed (no CR is added before an LF on
// Windows), so that a diff of a page applies to the page.
void WriteOutputAsIs(const char* bytes, std::size_t size);

// Writes bytes to standard output as they stand and flushes them. An
// output that went away never stops the run.
void WriteStandardOutput(const char* bytes, std::size_t size);

// True once a write to standard output has failed.
bool ConsoleOutputFailed();

// True when standard output is a terminal or console window.
bool IsConsoleOutput();

// Writes a Shift-JIS text so that it reaches the reader intact: the bytes as
// they stand where the console or locale uses Shift-JIS, or where output is
// no console; converted to the console's character set elsewhere.
void WriteShiftJisText(const char* text);

// The language identifier of the system's default locale as four hex digits
// and a terminator ("0411" for Japanese), as GetLocaleInfoA gives it with
// LOCALE_SYSTEM_DEFAULT and LOCALE_ILANGUAGE. False when it cannot be told.
bool QuerySystemLanguage(char* buffer, std::size_t size);

// ---- Ending -----------------------------------------------------------------

// Installed once for the whole run: Ctrl-C, a terminal closing or a request
// to end (SIGINT, SIGTERM, SIGHUP, SIGQUIT; the console's close events)
// give the terminal back, delete the live temporary file and end the
// program as the signal would. A reader that went away (SIGPIPE) is no
// reason to end.
void InstallEndingHandlers();

// The temporary file of the job under way, deleted when the run is ended;
// forgotten once it is the page's cleaned copy about to take its place.
void RegisterLiveTemporary(const char* path);
void ForgetLiveTemporary();

// Between these calls an ending signal waits: the temporary file made in
// between is registered before any handler looks for it, so that neither
// a file left behind nor another run's file is ever taken for it.
void HoldEndingSignals();
void ReleaseEndingSignals();

// The first call of a thread the program starts besides its main one: the
// signals the program handles then reach the main thread only, so that two
// of their handlers (a continue and an ending one) never run at once.
void KeepSignalsFromThisThread();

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
	const char* initialFolder;  // a path of the current kind
	const char* defaultExtension;
	bool allowMultiple;
	char* selection;  // filled in the dialog's two shapes (see PickAndProcessFiles)
	std::size_t selectionSize;
	PathKind* kind;   // when not null, set to the kind of every name in selection
};

// GetOpenFileNameA: true when the user confirmed a choice.
bool ShowOpenFileDialog(const FileDialogRequest& request);

#endif
