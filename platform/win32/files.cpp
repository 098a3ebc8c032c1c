// Files on Windows: kernel handles in binary, so that no byte (Ctrl-Z
// included) ends a file early, a temporary file no other run may open, and
// renames that refuse or replace in one step.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/held_file.h"
#include "platform/win32/wide_text.h"

namespace {

// One call moves at most this much, well inside a DWORD.
constexpr std::size_t kLargestTransfer = 1u << 30;

HANDLE ToHandle(FileHandle file)
{
	return reinterpret_cast<HANDLE>(file);
}

int LastError()
{
	return static_cast<int>(GetLastError());
}

int Opened(HANDLE handle, FileHandle* file)
{
	if (handle == INVALID_HANDLE_VALUE)
		return LastError();
	*file = reinterpret_cast<FileHandle>(handle);
	return 0;
}

bool IsMissing(DWORD error)
{
	return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

FileId ToFileId(const BY_HANDLE_FILE_INFORMATION& info)
{
	return FileId{info.dwVolumeSerialNumber,
	    (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::int64_t ModifiedAt(const BY_HANDLE_FILE_INFORMATION& info)
{
	return static_cast<std::int64_t>((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
	    info.ftLastWriteTime.dwLowDateTime);
}

int IdentifyHandle(HANDLE handle, FileId* id)
{
	BY_HANDLE_FILE_INFORMATION info;
	if (!GetFileInformationByHandle(handle, &info))
		return LastError();
	*id = ToFileId(info);
	return 0;
}

// The file at a name, opened with no access asked, so that it opens
// whatever another program holds; with FILE_FLAG_OPEN_REPARSE_POINT a link
// itself, as lstat gives it, not the file it leads to.
int IdentifyOpened(const std::wstring& path, DWORD flags, FileId* id)
{
	HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
	    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
	if (handle == INVALID_HANDLE_VALUE)
		return IsMissing(GetLastError()) ? kNoSuchFile : LastError();
	int error = IdentifyHandle(handle, id);
	CloseHandle(handle);
	return error;
}

HANDLE OpenForReading(const std::wstring& path, DWORD flags)
{
	return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
	    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | flags, nullptr);
}

// A name a walk listed is opened, while the walk is under way, without
// following a link: a link that took the page's place since the listing is
// refused, as a file that cannot be read. Any other reparse point (a file
// kept in the cloud) is the file itself, whose content comes only through
// the system's own reading.
HANDLE OpenPageName(const std::wstring& path, bool walked)
{
	if (!walked)
		return OpenForReading(path, 0);
	HANDLE handle = OpenForReading(path, FILE_FLAG_OPEN_REPARSE_POINT);
	FILE_ATTRIBUTE_TAG_INFO info = {};
	if (handle == INVALID_HANDLE_VALUE ||
	    !GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info) ||
	    (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
		return handle;
	CloseHandle(handle);
	if (IsReparseTagNameSurrogate(info.ReparseTag)) {
		SetLastError(ERROR_CANT_ACCESS_FILE);
		return INVALID_HANDLE_VALUE;
	}
	return OpenForReading(path, 0);
}

// Both names of a rename as the W calls take them.
int ToWidePaths(const char* from, const char* to, std::wstring* wideFrom, std::wstring* wideTo)
{
	if (int error = ToWidePath(from, wideFrom))
		return error;
	return ToWidePath(to, wideTo);
}

}  // namespace

// See platform/console.h: a page is read with the right to read only.
void KeepAccessTimes()
{
}

int OpenPage(const char* path, OpenedPage* page)
{
	page->file = kNoFile;
	std::wstring wide;
	bool walked = WalkedNameAsWide(path, &wide);
	if (!walked) {
		if (int error = ToWideText(path, &wide))
			return error;
	}
	// A folder does not open without backup semantics, so it is refused here.
	HANDLE handle = OpenPageName(wide, walked && IsWalkUnderWay());
	if (handle == INVALID_HANDLE_VALUE)
		return LastError();
	BY_HANDLE_FILE_INFORMATION info;
	int error = 0;
	if (GetFileType(handle) != FILE_TYPE_DISK)
		error = kNotRegularFile;  // a device name (NUL.htm, COM1.htm) or a pipe
	else if (!GetFileInformationByHandle(handle, &info))
		error = LastError();
	if (error != 0) {
		CloseHandle(handle);
		return error;
	}
	page->file = reinterpret_cast<FileHandle>(handle);
	page->id = ToFileId(info);
	page->mode = info.dwFileAttributes;
	page->owner = page->group = 0;
	page->size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
	page->modified = ModifiedAt(info);
	page->links = static_cast<std::uint32_t>(info.nNumberOfLinks);
	page->changed = 0;
	return 0;
}

// Only the links: the attributes a page keeps here are given to its copy
// as it is made, and its rights are the folder's.
int RereadPageTraits(OpenedPage* page)
{
	BY_HANDLE_FILE_INFORMATION info;
	if (!GetFileInformationByHandle(ToHandle(page->file), &info))
		return LastError();
	page->links = static_cast<std::uint32_t>(info.nNumberOfLinks);
	return 0;
}

int IdentifyName(const char* path, FileId* name, FileId* file)
{
	std::wstring wide;
	if (int error = ToWidePath(path, &wide))
		return error;
	if (int error = IdentifyOpened(wide, FILE_FLAG_OPEN_REPARSE_POINT, name))
		return error;
	return IdentifyOpened(wide, 0, file);
}

int IdentifyFile(FileHandle file, FileId* id)
{
	return IdentifyHandle(ToHandle(file), id);
}

// CREATE_NEW never opens what stood at the name, so no hard or symbolic
// link is written through. Shared for delete only: this run renames it by
// name, no other run can open it while this one holds it.
int CreateHeldFile(const char* path, FileHandle* file)
{
	std::wstring wide;
	if (int error = ToWidePath(path, &wide))
		return error;
	HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
	    FILE_ATTRIBUTE_NORMAL, nullptr);
	if (handle == INVALID_HANDLE_VALUE)
		return GetLastError() == ERROR_FILE_EXISTS ? kNameTaken : LastError();
	return Opened(handle, file);
}

// A file at the temporary name that no run holds goes; one that another
// run holds open refuses this open (a sharing violation). A link goes
// itself, never the file it leads to.
int DeleteUnlessHeld(const char* path)
{
	std::wstring wide;
	if (int error = ToWidePath(path, &wide))
		return error;
	HANDLE handle = CreateFileW(wide.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
	    FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
	if (handle == INVALID_HANDLE_VALUE) {
		DWORD error = GetLastError();
		if (error == ERROR_SHARING_VIOLATION)
			return kFileInUse;
		return IsMissing(error) ? 0 : static_cast<int>(error);
	}
	return CloseHandle(handle) ? 0 : LastError();
}

// The read-only, hidden and system attributes; Windows gives the new file
// the permissions its folder passes on.
int CopyPageTraits(const OpenedPage& page, FileHandle copy, int* error)
{
	DWORD kept = page.mode & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
	if (kept == 0)
		return 0;
	FILE_BASIC_INFO info = {};
	info.FileAttributes = kept;
	if (SetFileInformationByHandle(ToHandle(copy), FileBasicInfo, &info, sizeof info))
		return 0;
	*error = LastError();
	return kTraitAttributes;
}

long ReadFileBytes(FileHandle file, void* buffer, std::size_t size, int* error)
{
	if (size > kLargestTransfer)
		size = kLargestTransfer;
	DWORD got = 0;
	if (ReadFile(ToHandle(file), buffer, static_cast<DWORD>(size), &got, nullptr))
		return static_cast<long>(got);
	// The writer of a pipe closing it is the pipe's end, not a failure.
	if (GetLastError() == ERROR_BROKEN_PIPE)
		return 0;
	*error = LastError();
	return -1;
}

int WriteFileBytes(FileHandle file, const void* bytes, std::size_t size)
{
	const char* at = static_cast<const char*>(bytes);
	while (size > 0) {
		DWORD part = static_cast<DWORD>(size < kLargestTransfer ? size : kLargestTransfer);
		DWORD put = 0;
		if (!WriteFile(ToHandle(file), at, part, &put, nullptr))
			return LastError();
		if (put == 0)
			return ERROR_DISK_FULL;
		at += put;
		size -= put;
	}
	return 0;
}

int SeekFile(FileHandle file, std::int64_t offset)
{
	LARGE_INTEGER to;
	to.QuadPart = offset;
	return SetFilePointerEx(ToHandle(file), to, nullptr, FILE_BEGIN) ? 0 : LastError();
}

int CloseFile(FileHandle file)
{
	return CloseHandle(ToHandle(file)) ? 0 : LastError();
}

int RemoveFile(const char* path)
{
	std::wstring wide;
	if (int error = ToWidePath(path, &wide))
		return error;
	if (DeleteFileW(wide.c_str()))
		return 0;
	DWORD error = GetLastError();
	return IsMissing(error) ? kNoSuchFile : static_cast<int>(error);
}

// An old backup is read-only when its page was: it may still be replaced,
// but stays as it was when the rename fails.
int RenameReplacing(const char* from, const char* to)
{
	std::wstring wideFrom;
	std::wstring wideTo;
	if (int error = ToWidePaths(from, to, &wideFrom, &wideTo))
		return error;
	if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING))
		return 0;
	int error = LastError();
	DWORD attributes = GetFileAttributesW(wideTo.c_str());
	if (error != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES ||
	    (attributes & FILE_ATTRIBUTE_READONLY) == 0 || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
	    !SetFileAttributesW(wideTo.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY))
		return error;
	if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING))
		return 0;
	error = LastError();
	SetFileAttributesW(wideTo.c_str(), attributes);
	return error;
}

int LinkName(const char* existing, const char* newName)
{
	std::wstring wideExisting;
	std::wstring wideNew;
	if (int error = ToWidePaths(existing, newName, &wideExisting, &wideNew))
		return error;
	if (CreateHardLinkW(wideNew.c_str(), wideExisting.c_str(), nullptr))
		return 0;
	DWORD error = GetLastError();
	return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? kNameExists : static_cast<int>(error);
}

// Opening the file for delete, sharing everything, fails exactly when
// another handle shares no delete, which would refuse the rename. A
// read-only file is replaced only once its attribute is cleared, which
// its second name, the backup, would lose with it: it is refused too.
int CheckReplaceable(const char* path)
{
	std::wstring wide;
	if (int error = ToWidePath(path, &wide))
		return error;
	DWORD attributes = GetFileAttributesW(wide.c_str());
	if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
		return ERROR_ACCESS_DENIED;
	HANDLE handle = CreateFileW(wide.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
	    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
	if (handle == INVALID_HANDLE_VALUE)
		return LastError();
	CloseHandle(handle);
	return 0;
}

// MoveFileW without MOVEFILE_REPLACE_EXISTING fails when the new name exists.
int RenameWithoutReplacing(const char* from, const char* to)
{
	std::wstring wideFrom;
	std::wstring wideTo;
	if (int error = ToWidePaths(from, to, &wideFrom, &wideTo))
		return error;
	return MoveFileW(wideFrom.c_str(), wideTo.c_str()) ? 0 : LastError();
}

// The system's own text, in its language, without the closing full stop
// and line end, to sit inside the reports' parentheses. A report that names
// a UTF-8 path is UTF-8 throughout, its error text included.
const char* DescribeError(int error)
{
	static char text[512];
	DWORD length = 0;
	if (error == kNotAFolder)
		error = ERROR_DIRECTORY;
	if (CurrentPathKind() == kUtf8Path) {
		wchar_t wide[256];
		DWORD wideLength = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
		    nullptr, static_cast<DWORD>(error), 0, wide, 256, nullptr);
		if (wideLength > 0)
			length = static_cast<DWORD>(WideCharToMultiByte(CP_UTF8, 0, wide,
			    static_cast<int>(wideLength), text, sizeof text - 1, nullptr, nullptr));
	} else {
		length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
		    nullptr, static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
	}
	while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
	    text[length - 1] == ' ' || text[length - 1] == '.'))
		--length;
	if (length == 0)
		std::snprintf(text, sizeof text, "system error %d", error);
	else
		text[length] = '\0';
	return text;
}

int StampFile(const char* path, FileStamp* stamp)
{
	std::wstring wide;
	if (int error = ToWidePath(path, &wide))
		return error;
	HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
	    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
	if (handle == INVALID_HANDLE_VALUE)
		return IsMissing(GetLastError()) ? kNoSuchFile : LastError();
	BY_HANDLE_FILE_INFORMATION info;
	int error = GetFileInformationByHandle(handle, &info) ? 0 : LastError();
	CloseHandle(handle);
	if (error != 0)
		return error;
	*stamp = FileStamp{ToFileId(info),
	    static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow),
	    ModifiedAt(info)};
	return 0;
}

// Shared for reading and for delete, so that it can be read by name and
// renamed while held; a live run's handle shares no reading and refuses
// this open, and another run's delete, which shares nothing, is refused.
int HoldLeftFile(const char* path, FileHandle* file)
{
	std::wstring wide;
	if (int error = ToWidePath(path, &wide))
		return error;
	HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
	    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
	if (handle == INVALID_HANDLE_VALUE) {
		DWORD error = GetLastError();
		if (error == ERROR_SHARING_VIOLATION)
			return kFileInUse;
		return IsMissing(error) ? kNoSuchFile : static_cast<int>(error);
	}
	BY_HANDLE_FILE_INFORMATION info;
	if (!GetFileInformationByHandle(handle, &info) ||
	    (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
		CloseHandle(handle);
		return kNotRegularFile;
	}
	return Opened(handle, file);
}

// No call swaps two names in one step here.
int ExchangeNames(const char*, const char*)
{
	return kCannotExchange;
}

// Windows renames no file this program holds open itself.
int HoldPageForRenames(FileHandle* file)
{
	int error = CloseHandle(ToHandle(*file)) ? 0 : LastError();
	*file = kNoFile;
	return error;
}

// FlushFileBuffers does the whole work at once.
void StartWriteBack(FileHandle)
{
}

void StartWriteBackOf(FileHandle, std::int64_t, std::int64_t)
{
}

int SyncFile(FileHandle file)
{
	return FlushFileBuffers(ToHandle(file)) ? 0 : LastError();
}

// NTFS commits no file's data for another's sync: each copy is synced.
bool OrdersDataBeforeRenames(FileHandle, const FileId&)
{
	return false;
}

int WaitForWriteBack(FileHandle file)
{
	return SyncFile(file);
}

// A second handle keeps the file open, so that no other run opens it.
int CloseKeepingHold(FileHandle* file)
{
	HANDLE held = nullptr;
	HANDLE process = GetCurrentProcess();
	if (!DuplicateHandle(process, ToHandle(*file), process, &held, 0, FALSE, DUPLICATE_SAME_ACCESS))
		held = INVALID_HANDLE_VALUE;
	int error = CloseHandle(ToHandle(*file)) ? 0 : LastError();
	*file = held != INVALID_HANDLE_VALUE ? reinterpret_cast<FileHandle>(held) : kNoFile;
	return error;
}
