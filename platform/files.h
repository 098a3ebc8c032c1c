// The operating system as the core needs it: paths and their limits,
// binary files, delete, a rename that never replaces, the folder a walk
// holds open, the traits and durability of a copy, and the temporary files
// an ending deletes. One implementation per platform lives in
// platform/posix/ and platform/win32/. Results are integers: 0 for success,
// a positive system error code otherwise.
#ifndef QUELLMARK_PLATFORM_FILES_H
#define QUELLMARK_PLATFORM_FILES_H

#include <climits>
#include <cstddef>
#include <cstdint>

#include "platform/path_kind.h"

// ---- Paths -----------------------------------------------------------------

// The length of a path of the current kind as the system's limit of 260
// counts it: on Windows in the UTF-16 units of the wide calls, as the
// system's own limit does; elsewhere in bytes. PathLengthUnit names the unit for reports.
std::size_t PathLength(const char* path);
const char* PathLengthUnit();

// The longest path the system's calls take, in bytes with the terminator,
// and so the size of every path buffer: MAX_PATH on Windows, PATH_MAX
// elsewhere.
#if defined(_WIN32)
constexpr std::size_t kSystemPathSize = 260;
#elif defined(PATH_MAX)
constexpr std::size_t kSystemPathSize = PATH_MAX;
#else
constexpr std::size_t kSystemPathSize = 4096;
#endif

// The bytes a path within that limit can take: on Windows the limit counts
// UTF-16 units (see PathLength), each up to three bytes in UTF-8.
#if defined(_WIN32)
constexpr std::size_t kSystemPathBytes = 3 * kSystemPathSize;
#else
constexpr std::size_t kSystemPathBytes = kSystemPathSize;
#endif

bool IsPathSeparator(char c);
char PathSeparator();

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
// Who may hold a file that gives kFileInUse: on Windows any program that
// has it open without sharing; elsewhere only another run.
#if defined(_WIN32)
constexpr char kFileInUseHolders[] = "another program, or another run";
#else
constexpr char kFileInUseHolders[] = "another run";
#endif
// CreateTemporaryFile's result when another run locked the new file in the
// moment between its creation and this run's lock, to delete it.
constexpr int kFileTakenOver = -4;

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
	std::int64_t modified;  // when it was last written, in the system's own units
	std::uint32_t links;  // names the file has, this one included
	std::int64_t changed;  // when its owner, bits, lists or names last changed
	                       // (POSIX ctime); 0 on Windows
	// Opened by its one name, which is no link: no other name leads to it.
	// False where that is not known.
	bool soleName = false;
};

// Reads the traits of an open page anew (mode, owner, group, links,
// changed), as they may have changed since it was opened: on Windows the
// links only.
int RereadPageTraits(OpenedPage* page);

// Opens a regular file for reading, never waiting on a pipe or a device.
int OpenPage(const char* path, OpenedPage* page);

// The file at path itself (*name: a link is not followed) and the file it
// leads to (*file). kNoSuchFile when nothing has that name.
int IdentifyName(const char* path, FileId* name, FileId* file);

int IdentifyFile(FileHandle file, FileId* id);

// The file a name leads to (links followed), as OpenPage describes it:
// where it is, its size and when it was last written.
struct FileStamp {
	FileId id;
	std::int64_t size;
	std::int64_t modified;
};
int StampFile(const char* path, FileStamp* stamp);

// What a name holds as the system keeps it, for judging whether a backup
// may stand for a page's original: a link or not, a regular file or not,
// its owner, its permission bits, and its access list as the bytes of the
// system's own attribute (size 0: none; kAccessListUnknown: too long for
// the buffer, or unreadable). Where a system has no owners or bits (Windows)
// they are 0 for every file.
constexpr std::size_t kAccessListBytes = 512;
constexpr int kAccessListUnknown = -1;
struct FileStanding {
	bool link;
	bool regular;
	std::uint32_t owner;
	std::uint32_t mode;  // 07777 of the mode
	int accessListSize;
	unsigned char accessList[kAccessListBytes];
};

// With followLink, of the file a link at path leads to (a page may be
// named through one); else of the name itself.
int InspectStanding(const char* path, bool followLink, FileStanding* standing);

// The user the program runs as (0 where the system has no such ids).
std::uint32_t RunningUser();

// Creates a new file at path, writable by its owner only, and holds it for
// this run until it is closed: another run that meets it gets kFileInUse. A
// file left at the name by no live run (and a link) is deleted first; a
// link is never followed into another file.
int CreateTemporaryFile(const char* path, FileHandle* file);

// What CreateTemporaryFile met at the name: nothing (or a run's file), a
// file it deleted, or one it could not delete (its result then the error).
enum TemporaryLeftover { kNoLeftover, kLeftoverDeleted, kLeftoverStays };
int CreateTemporaryFile(const char* path, FileHandle* file, TemporaryLeftover* leftover);

// What CopyPageTraits could not give the copy.
enum PageTrait {
	kTraitPermissions = 1,
	kTraitOwner = 2,
	kTraitGroup = 4,
	kTraitAccessList = 8,
	kTraitAttributes = 16,
	// Never given, whatever the system allows: a page is no program, and
	// a copy written by root must not run as anyone.
	kTraitSetIdBits = 32,      // set-user-ID, set-group-ID
	kTraitCapabilities = 64,   // security.capability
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

// RenameWithoutReplacing's result where the file system has neither way
// of renaming without replacing (a rename that refuses an existing name, a
// hard link): nothing was changed.
constexpr int kCannotRenameWithoutReplacing = -8;

// Renames from to to, failing (never replacing) when to exists.
int RenameWithoutReplacing(const char* from, const char* to);

// Renames from to to in one step, replacing a file at to: a failure leaves
// both as they were.
int RenameReplacing(const char* from, const char* to);

// LinkName's result when a file already has the new name: nothing was changed.
constexpr int kNameExists = -9;

// Gives the file at existing a second name (a hard link), never replacing
// a file at newName. Any other failure (a file system without hard links
// among them) changes nothing either.
int LinkName(const char* existing, const char* newName);

// 0 when nothing keeps the file at path from being replaced in one rename
// while it has a second name: on Windows a program that has it open
// without sharing delete does, and so does its read-only attribute, which
// the rename would take from both names; elsewhere nothing does.
int CheckReplaceable(const char* path);

// ExchangeNames' result where the system or the file system cannot swap
// two names in one step (Windows, and some file systems elsewhere).
constexpr int kCannotExchange = -4;

// Swaps the files at two names in one step: whatever happens, each name
// holds one of the two files, whole.
int ExchangeNames(const char* a, const char* b);

// The page's handle while its cleaned copy takes its place. Where the names
// can be swapped, it stays open and the page is held as CreateTemporaryFile
// holds its file, since the page stands at the temporary name between the
// two steps (kFileInUse when another program holds it already); where a
// file held open cannot be renamed (Windows), it is closed. *file is then
// kNoFile.
int HoldPageForRenames(FileHandle* file);

// Opens the regular file at path to read (never through a link) and holds
// it as CreateTemporaryFile holds its file, so that no run takes it while
// this one looks at it: kNoSuchFile when nothing is there, kFileInUse when
// a live run holds it, else an error (a link, no regular file).
int HoldLeftFile(const char* path, FileHandle* file);

// Starts writing what was written to file to the disk, without waiting:
// a SyncFile that follows finds most of the work done, and the file
// system can commit the copies of many pages with one journal write.
// Where the system has no such call, nothing.
void StartWriteBack(FileHandle file);
// The same for size bytes from offset on.
void StartWriteBackOf(FileHandle file, std::int64_t offset, std::int64_t size);

// Makes what was written to file durable: on the disk, so that a crash
// after this call cannot lose it.
int SyncFile(FileHandle file);

// True when the file system that holds file (id is its FileId) commits
// every file's data and size before any rename that comes after them
// (ext4 with its journal in ordered or journal mode): there, once each
// copy's write-back has been waited for (WaitForWriteBack), one SyncFile
// makes them all durable. False wherever that is not known.
bool OrdersDataBeforeRenames(FileHandle file, const FileId& id);

// Waits until what was written to file has been written to the disk, with
// the error of that write: 0, or the error code. Where the system cannot
// wait for that alone, it syncs the file.
int WaitForWriteBack(FileHandle file);

// Closes *file as its last close would, with that close's result (where a
// network file system reports a write that failed late), while the file
// stays held, as CreateTemporaryFile holds it, through the new handle put
// in *file; kNoFile there when none could be made.
int CloseKeepingHold(FileHandle* file);

// The platform's message for an error code, for reports ("No space left...").
const char* DescribeError(int error);

// How many files the process may hold open at once (the soft limit of
// ulimit -n); LONG_MAX where there is no such limit.
long OpenFilesAllowed();

// True where the system's text mode writes each LF as CR LF, as Windows'
// does: there a cleaned page gets CR LF for a bare LF, unless the user
// keeps its line ends.
bool TextModeWritesCrLf();

// ---- Folders ---------------------------------------------------------------

enum EntryKind {
	kPathMissing,     // nothing by that name, or it cannot be looked at
	kPathFile,        // a regular file, or a link to one
	kPathFolder,      // a folder (named as an argument: also a link to one)
	kPathFolderLink,  // met in a listing: a link (or junction) to a folder
	kPathFileLink,    // met in a listing: a link to a regular file
	kPathOther,       // a device, a pipe, a socket, a dangling link
	kPathHiddenFolder,  // met in a listing: a folder the system marks hidden
};

// Between these calls a walk is under way below root (a path of the current
// kind that ends in a separator). From then on, for the rest of the run,
// every path that begins with root is a name a listing gave, opened exactly
// as listed (on Windows by its full form, so that "site." is not read as
// "site"). On Windows, while the walk is under way, a page is opened
// without following a link, and each folder ListFolder lists is held until
// the walk ends, so that it cannot be renamed or swapped for a link. The paths and
// reports keep the form the user gave.
void BeginFolderWalk(const char* root);
void EndFolderWalk();

// What a path names, links followed: the user named it.
EntryKind KindOfPath(const char* path);

// name is written in nameKind: the current path kind when that holds it
// exactly, else UTF-8 (a Windows name the code page cannot hold).
using FolderEntryVisit = void (*)(void* context, const char* name, PathKind nameKind,
    EntryKind kind);

// Calls visit for each entry of a folder other than "." and "..", in the
// system's order, links not followed. The
// folder's path, of the current kind, ends in a separator, so that no name
// handling is needed here. 0 when the whole folder was listed, else the
// error code that stopped it (entries seen before it were visited).
int ListFolder(const char* folderWithSeparator, FolderEntryVisit visit, void* context);

// A folder held open for a walk, so that what is found in it is opened in
// it and not by a path that another program can change meanwhile.
using FolderHandle = std::intptr_t;
constexpr FolderHandle kNoFolder = -1;

// OpenFolder's results for a path that is no folder (DescribeError names
// it as the system does), and for a name in a parent that is a link (or
// junction) now.
constexpr int kNotAFolder = -5;
constexpr int kFolderIsLink = -6;

// Opens a folder to walk. With parent kNoFolder, folderWithSeparator is a
// folder the user named, links followed. Otherwise it is the subfolder
// name of parent, opened in parent and never through a link (on POSIX
// openat with O_NOFOLLOW and O_DIRECTORY); folderWithSeparator is its
// whole path, of the current kind, for the platforms that open by path.
int OpenFolder(FolderHandle parent, const char* name, const char* folderWithSeparator,
    FolderHandle* folder);
void CloseFolder(FolderHandle folder);

// ListFolder for an opened folder, whose path is folderWithSeparator.
int ListOpenedFolder(FolderHandle folder, const char* folderWithSeparator, FolderEntryVisit visit,
    void* context);

// Until the next call, a path given to the file calls that is a name
// joined to folderWithSeparator is found in folder itself, and the page
// is opened there without following a link: the job of a page met in a
// walk works in the folder the walk opened. kNoFolder: paths as they stand.
void UseFolderOfNames(FolderHandle folder, const char* folderWithSeparator);

// The length of path, of the current kind, written as a UTF-8 path: the
// folder part of a name listed as UTF-8. Up to size - 1 bytes and a zero
// are stored; 0 when it does not convert (or is empty).
std::size_t PathAsUtf8(const char* path, char* buffer, std::size_t size);

// ---- The temporary files an ending deletes --------------------------------

// The temporary files of the jobs under way (the one being written, and
// the copies waiting to take their pages' places), deleted when the run is
// ended; each forgotten, by the path it was registered with, once it is a
// cleaned copy about to take its page's place. Up to kLiveTemporaries at
// once; a path that finds no room, or is too long to keep, is not kept.
constexpr int kLiveTemporaries = 136;
void RegisterLiveTemporary(const char* path);
void ForgetLiveTemporary(const char* path);

// Between these calls an ending signal waits: the temporary file made in
// between is registered before any handler looks for it, so that neither
// a file left behind nor another run's file is ever taken for it.
void HoldEndingSignals();
void ReleaseEndingSignals();

// The first call of a thread the program starts besides its main one: the
// signals the program handles then reach the main thread only, so that two
// of their handlers (a continue and an ending one) never run at once.
void KeepSignalsFromThisThread();

#endif
