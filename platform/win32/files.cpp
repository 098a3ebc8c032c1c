// Files on Windows: kernel handles in binary, so that no byte (Ctrl-Z
// included) ends a file early, and a rename that refuses to replace.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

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

}  // namespace

int OpenFileForReading(const char* path, FileHandle* file)
{
	*file = kNoFile;
	// A folder does not open without backup semantics, so it is refused here.
	HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
	    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
	return Opened(handle, file);
}

// Windows gives a new file the permissions its folder passes on, so the
// model is not needed here.
int CreateFileForWriting(const char* path, FileHandle, FileHandle* file)
{
	*file = kNoFile;
	// Whatever stands at the name goes, and a new file takes its place:
	// writing into it would write through a hard or symbolic link into
	// some other file and destroy its content. CREATE_NEW refuses a name
	// taken again in between.
	if (!DeleteFileA(path) && GetLastError() != ERROR_FILE_NOT_FOUND)
		return LastError();
	HANDLE handle = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
	    FILE_ATTRIBUTE_NORMAL, nullptr);
	return Opened(handle, file);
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
	if (DeleteFileA(path))
		return 0;
	DWORD error = GetLastError();
	if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
		return kNoSuchFile;
	return static_cast<int>(error);
}

// MoveFileA without MOVEFILE_REPLACE_EXISTING fails when the new name exists.
int RenameWithoutReplacing(const char* from, const char* to)
{
	return MoveFileA(from, to) ? 0 : LastError();
}

// The system's own text, in its language, without the closing full stop
// and line end, to sit inside the reports' parentheses.
const char* DescribeError(int error)
{
	static char text[512];
	DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
	    nullptr, static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
	while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
	    text[length - 1] == ' ' || text[length - 1] == '.'))
		--length;
	if (length == 0)
		std::snprintf(text, sizeof text, "system error %d", error);
	else
		text[length] = '\0';
	return text;
}
