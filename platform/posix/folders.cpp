// The process's current folder, and folders listed for a walk.
#include <cerrno>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/posix/access_times.h"

namespace {

EntryKind KindOfMode(mode_t mode)
{
	if (S_ISREG(mode))
		return kPathFile;
	if (S_ISDIR(mode))
		return kPathFolder;
	return kPathOther;
}

// A link is looked through only to tell a page from a folder: neither is
// ever entered or read through it.
EntryKind KindOfLink(int folder, const char* name)
{
	struct stat target;
	if (StatThroughLink(folder, name, &target) != 0)
		return kPathOther;
	switch (KindOfMode(target.st_mode)) {
	case kPathFolder:
		return kPathFolderLink;
	case kPathFile:
		return kPathFileLink;
	default:
		return kPathOther;
	}
}

EntryKind KindOfEntry(int folder, const dirent* entry)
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
	struct stat info;
	if (fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
		return kPathOther;
	if (S_ISLNK(info.st_mode))
		return KindOfLink(folder, entry->d_name);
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

int OpenFolder(FolderHandle parent, const char* name, const char* folderWithSeparator,
    FolderHandle* folder)
{
	*folder = kNoFolder;
	int fd = parent == kNoFolder ?
	    OpenToRead(AT_FDCWD, folderWithSeparator, O_RDONLY | O_DIRECTORY | O_CLOEXEC) :
	    OpenToRead(static_cast<int>(parent), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
	if (fd < 0) {
		int error = errno;
		// O_NOFOLLOW with O_DIRECTORY refuses a link with ELOOP or ENOTDIR.
		struct stat info;
		if (parent != kNoFolder && (error == ELOOP || error == ENOTDIR) &&
		    fstatat(static_cast<int>(parent), name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
		    S_ISLNK(info.st_mode))
			return kFolderIsLink;
		return error == ENOTDIR ? kNotAFolder : error;
	}
	*folder = fd;
	return 0;
}

void CloseFolder(FolderHandle folder)
{
	if (folder != kNoFolder)
		close(static_cast<int>(folder));
}

int ListOpenedFolder(FolderHandle folder, const char*, FolderEntryVisit visit, void* context)
{
	// The listing reads a descriptor of its own, closed with it, so that
	// the folder stays open for the names found in it.
	int fd = fcntl(static_cast<int>(folder), F_DUPFD_CLOEXEC, 0);
	if (fd < 0)
		return errno;
	DIR* listing = fdopendir(fd);
	if (listing == nullptr) {
		int error = errno;
		close(fd);
		return error;
	}
	int error = 0;
	for (;;) {
		errno = 0;
		const dirent* entry = readdir(listing);
		if (entry == nullptr) {
			error = errno;
			break;
		}
		if (!IsDotOrDotDot(entry->d_name))
			visit(context, entry->d_name, kCodePagePath, KindOfEntry(static_cast<int>(folder), entry));
	}
	closedir(listing);
	return error;
}

int ListFolder(const char* folderWithSeparator, FolderEntryVisit visit, void* context)
{
	FolderHandle folder;
	int error = OpenFolder(kNoFolder, nullptr, folderWithSeparator, &folder);
	if (error == kNotAFolder)
		return ENOTDIR;
	if (error != 0)
		return error;
	error = ListOpenedFolder(folder, folderWithSeparator, visit, context);
	CloseFolder(folder);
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
