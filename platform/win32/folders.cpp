// Folders listed for a walk, through the wide calls: the narrow ones give
// a look-alike for every character the code page lacks, and a walk would
// then clean a different file or none.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "platform/files.h"
#include "platform/win32/wide_text.h"

namespace {

// A reparse point that stands for another name is a symbolic link or a
// junction: entering or reading through it could lead out of the tree or
// round in a loop. Other reparse points (files kept in the cloud,
// deduplicated files) are the entry itself.
bool IsLink(DWORD attributes, DWORD reparseTag)
{
	return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(reparseTag);
}

EntryKind KindOfFound(const WIN32_FIND_DATAW& found)
{
	DWORD attributes = found.dwFileAttributes;
	bool link = IsLink(attributes, found.dwReserved0);
	if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
		if (link)
			return kPathFolderLink;
		return (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) ? kPathHiddenFolder :
		                                                                        kPathFolder;
	}
	if (attributes & FILE_ATTRIBUTE_DEVICE)
		return kPathOther;
	return link ? kPathFileLink : kPathFile;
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
	visit(context, name.c_str(), kind, KindOfFound(found));
}

// In a walk a folder below the root is opened itself, not what a link at
// its name leads to (the root the user named is followed), and held
// without sharing its deletion: while it is held it cannot be renamed,
// deleted or replaced by a link. 0, kFolderIsLink, or the error.
int HoldFolderOfWalk(const std::wstring& folder, bool followLink)
{
	DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
	HANDLE handle = CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
	    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr);
	if (handle == INVALID_HANDLE_VALUE) {
		DWORD error = GetLastError();
		// Another program holds it with the right to delete it: it is
		// listed as before, unheld.
		return error == ERROR_SHARING_VIOLATION ? 0 : static_cast<int>(error);
	}
	FILE_ATTRIBUTE_TAG_INFO info = {};
	int error = 0;
	if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info))
		error = static_cast<int>(GetLastError());
	else if (IsLink(info.FileAttributes, info.ReparseTag))
		error = kFolderIsLink;
	else if ((info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
		error = ERROR_DIRECTORY;
	if (error != 0 || !HoldWalkedFolder(handle))
		CloseHandle(handle);
	return error;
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
	// Named by the user, a link is followed: to a folder it is walked like
	// any other.
	if (attributes & FILE_ATTRIBUTE_DIRECTORY)
		return kPathFolder;
	return (attributes & FILE_ATTRIBUTE_DEVICE) ? kPathOther : kPathFile;
}

int ListFolder(const char* folderWithSeparator, FolderEntryVisit visit, void* context)
{
	std::wstring pattern;
	if (int error = ToWidePath(folderWithSeparator, &pattern))
		return error;
	if (int error = HoldFolderOfWalk(pattern, IsWalkRoot(folderWithSeparator)))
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

// Folders are found by their paths here: a handle stands for no open
// folder. A folder met in a walk that is a link by now is refused when it
// is listed (see HoldFolderOfWalk), which looks at the folder itself.
int OpenFolder(FolderHandle, const char*, const char* folderWithSeparator, FolderHandle* folder)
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
	if (ToWideText(path, &wide) != 0)
		return 0;
	std::string bytes = WideNameAs(wide.c_str(), static_cast<int>(wide.size()), kUtf8Path);
	if (size == 0)
		return bytes.size();
	std::size_t stored = bytes.size() < size ? bytes.size() : size - 1;
	std::memcpy(buffer, bytes.data(), stored);
	buffer[stored] = '\0';
	return bytes.size();
}
