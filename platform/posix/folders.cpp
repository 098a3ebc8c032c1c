// The process's current folder, and folders listed for a walk.
#include <cerrno>
#include <cstring>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

namespace {

EntryKind KindOfMode(mode_t mode)
{
	if (S_ISREG(mode))
		return kPathFile;
	if (S_ISDIR(mode))
		return kPathFolder;
	return kPathOther;
}

// A link is looked through only to tell a page from a folder: a link to
// a folder is never entered.
EntryKind KindOfLink(const std::string& path)
{
	struct stat target;
	if (stat(path.c_str(), &target) != 0)
		return kPathOther;
	EntryKind kind = KindOfMode(target.st_mode);
	return kind == kPathFolder ? kPathFolderLink : kind;
}

EntryKind KindOfEntry(const char* folderWithSeparator, const dirent* entry)
{
	switch (entry->d_type) {
	case DT_REG:
		return kPathFile;
	case DT_DIR:
		return kPathFolder;
	case DT_LNK:
	case DT_UNKNOWN:
		break;
	default:
		return kPathOther;
	}
	std::string path = std::string(folderWithSeparator) + entry->d_name;
	struct stat info;
	if (lstat(path.c_str(), &info) != 0)
		return kPathOther;
	if (S_ISLNK(info.st_mode))
		return KindOfLink(path);
	return KindOfMode(info.st_mode);
}

bool IsDotOrDotDot(const char* name)
{
	return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

}  // namespace

bool GetCurrentFolder(char* buffer, std::size_t size, PathKind* kind)
{
	*kind = kCodePagePath;
	return getcwd(buffer, size) != nullptr;
}

bool SetCurrentFolder(const char* path)
{
	return chdir(path) == 0;
}

EntryKind KindOfPath(const char* path)
{
	struct stat info;
	if (stat(path, &info) != 0)
		return kPathMissing;
	return KindOfMode(info.st_mode);
}

int ListFolder(const char* folderWithSeparator, FolderEntryVisit visit, void* context)
{
	DIR* listing = opendir(folderWithSeparator);
	if (listing == nullptr)
		return errno;
	int error = 0;
	for (;;) {
		errno = 0;
		const dirent* entry = readdir(listing);
		if (entry == nullptr) {
			error = errno;
			break;
		}
		if (!IsDotOrDotDot(entry->d_name))
			visit(context, entry->d_name, kCodePagePath, KindOfEntry(folderWithSeparator, entry));
	}
	closedir(listing);
	return error;
}

// A name here is the bytes it is stored as, never another kind: the path
// is its own UTF-8 form.
std::size_t PathAsUtf8(const char* path, char* buffer, std::size_t size)
{
	std::size_t length = std::strlen(path);
	if (size == 0)
		return length;
	std::size_t stored = length < size ? length : size - 1;
	std::memcpy(buffer, path, stored);
	buffer[stored] = '\0';
	return length;
}
