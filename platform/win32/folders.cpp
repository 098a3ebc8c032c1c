// Folders listed for a walk, through FindFirstFileA and FindNextFileA.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstring>
#include <string>

#include "platform/platform.h"

namespace {

// A reparse point on a folder is a symbolic link or a junction: entering
// it could lead out of the tree or round in a loop.
EntryKind KindOfAttributes(DWORD attributes)
{
	if (attributes & FILE_ATTRIBUTE_DIRECTORY)
		return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? kPathFolderLink : kPathFolder;
	if (attributes & FILE_ATTRIBUTE_DEVICE)
		return kPathOther;
	return kPathFile;
}

bool IsDotOrDotDot(const char* name)
{
	return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

}  // namespace

EntryKind KindOfPath(const char* path)
{
	DWORD attributes = GetFileAttributesA(path);
	if (attributes == INVALID_FILE_ATTRIBUTES)
		return kPathMissing;
	// Named by the user, a linked folder is walked like any other.
	return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? kPathFolder : KindOfAttributes(attributes);
}

int ListFolder(const char* folderWithSeparator, FolderEntryVisit visit, void* context)
{
	std::string pattern = std::string(folderWithSeparator) + "*";
	WIN32_FIND_DATAA found;
	HANDLE search = FindFirstFileA(pattern.c_str(), &found);
	if (search == INVALID_HANDLE_VALUE) {
		DWORD error = GetLastError();
		// An empty drive root lists nothing at all, not even "." and "..".
		return error == ERROR_FILE_NOT_FOUND ? 0 : static_cast<int>(error);
	}
	do {
		if (!IsDotOrDotDot(found.cFileName))
			visit(context, found.cFileName, KindOfAttributes(found.dwFileAttributes));
	} while (FindNextFileA(search, &found));
	DWORD error = GetLastError();
	FindClose(search);
	return error == ERROR_NO_MORE_FILES ? 0 : static_cast<int>(error);
}
