// Folders listed for a walk, through the wide calls: the narrow ones give
// a look-alike for every character the code page lacks, and a walk would
// then clean a different file or none.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "platform/platform.h"
#include "platform/win32/wide_text.h"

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

bool IsDotOrDotDot(const wchar_t* name)
{
	return std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0;
}

// In a folder of the code page's kind a name keeps its bytes when the code
// page holds it; below a UTF-8 folder every name is UTF-8, one kind a path.
void VisitFound(const WIN32_FIND_DATAW& found, FolderEntryVisit visit, void* context)
{
	int length = lstrlenW(found.cFileName);
	PathKind kind = kUtf8Path;
	if (CurrentPathKind() == kCodePagePath)
		kind = KindOfWideName(found.cFileName, length);
	std::string name = WideNameAs(found.cFileName, length, kind);
	visit(context, name.c_str(), kind, KindOfAttributes(found.dwFileAttributes));
}

}  // namespace

EntryKind KindOfPath(const char* path)
{
	std::wstring wide;
	if (ToWidePath(path, &wide) != 0)
		return kPathMissing;
	DWORD attributes = GetFileAttributesW(wide.c_str());
	if (attributes == INVALID_FILE_ATTRIBUTES)
		return kPathMissing;
	// Named by the user, a linked folder is walked like any other.
	return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? kPathFolder : KindOfAttributes(attributes);
}

int ListFolder(const char* folderWithSeparator, FolderEntryVisit visit, void* context)
{
	std::wstring pattern;
	if (int error = ToWidePath(folderWithSeparator, &pattern))
		return error;
	pattern += L'*';
	WIN32_FIND_DATAW found;
	HANDLE search = FindFirstFileW(pattern.c_str(), &found);
	if (search == INVALID_HANDLE_VALUE) {
		DWORD error = GetLastError();
		// An empty drive root lists nothing at all, not even "." and "..".
		return error == ERROR_FILE_NOT_FOUND ? 0 : static_cast<int>(error);
	}
	do {
		if (!IsDotOrDotDot(found.cFileName))
			VisitFound(found, visit, context);
	} while (FindNextFileW(search, &found));
	DWORD error = GetLastError();
	FindClose(search);
	return error == ERROR_NO_MORE_FILES ? 0 : static_cast<int>(error);
}

// Folders are found by their paths here, as before: a handle stands for
// no open folder, and a linked folder met in a walk is refused by its
// attributes.
int OpenFolder(FolderHandle parent, const char*, const char* folderWithSeparator,
    FolderHandle* folder)
{
	*folder = kNoFolder;
	std::wstring wide;
	if (int error = ToWidePath(folderWithSeparator, &wide))
		return error;
	DWORD attributes = GetFileAttributesW(wide.c_str());
	if (attributes == INVALID_FILE_ATTRIBUTES)
		return static_cast<int>(GetLastError());
	if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
		return kNotAFolder;
	if (parent != kNoFolder && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
		return kFolderIsLink;
	*folder = 0;
	return 0;
}

void CloseFolder(FolderHandle)
{
}

int ListOpenedFolder(FolderHandle, const char* folderWithSeparator, FolderEntryVisit visit,
    void* context)
{
	return ListFolder(folderWithSeparator, visit, context);
}

void UseFolderOfNames(FolderHandle, const char*)
{
}

std::size_t PathAsUtf8(const char* path, char* buffer, std::size_t size)
{
	std::wstring wide;
	if (ToWidePath(path, &wide) != 0)
		return 0;
	std::string bytes = WideNameAs(wide.c_str(), static_cast<int>(wide.size()), kUtf8Path);
	if (size == 0)
		return bytes.size();
	std::size_t stored = bytes.size() < size ? bytes.size() : size - 1;
	std::memcpy(buffer, bytes.data(), stored);
	buffer[stored] = '\0';
	return bytes.size();
}
