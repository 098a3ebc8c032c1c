// Files on POSIX: plain descriptors, a temporary file held with flock, and
// a rename that refuses to replace.
#if defined(__linux__)
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/held_file.h"
#include "platform/posix/access_times.h"
#include "platform/posix/folder_of_names.h"

namespace {

int ToFd(FileHandle file)
{
	return static_cast<int>(file);
}

// Where the file system cannot rename without replacing, a hard link
// gives the same guarantee: link fails when the new name exists.
int LinkThenUnlink(const NameInFolder& from, const NameInFolder& to)
{
	if (linkat(from.folder, from.name, to.folder, to.name, 0) != 0) {
		// No hard links on this file system (FAT, many FUSE systems).
		bool unsupported = errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == ENOSYS;
		return unsupported ? kCannotRenameWithoutReplacing : errno;
	}
	if (unlinkat(from.folder, from.name, 0) != 0) {
		int error = errno;
		unlinkat(to.folder, to.name, 0);
		return error;
	}
	return 0;
}

FileId ToFileId(const struct stat& info)
{
	return FileId{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

std::int64_t ModifiedAt(const struct stat& info)
{
#if defined(__APPLE__)
	const struct timespec& at = info.st_mtimespec;
#else
	const struct timespec& at = info.st_mtim;
#endif
	return static_cast<std::int64_t>(at.tv_sec) * 1000000000 + at.tv_nsec;
}

// A chmod, chown, setfacl or new hard link changes it, and no write does
// without changing the time of writing too.
std::int64_t ChangedAt(const struct stat& info)
{
#if defined(__APPLE__)
	const struct timespec& at = info.st_ctimespec;
#else
	const struct timespec& at = info.st_ctim;
#endif
	return static_cast<std::int64_t>(at.tv_sec) * 1000000000 + at.tv_nsec;
}

}  // namespace

int OpenPage(const char* path, OpenedPage* page)
{
	page->file = kNoFile;
	// O_NONBLOCK: a pipe with no writer would hold the open forever. It
	// changes nothing for a regular file, the only kind read on. A page met
	// in a walk is never read through a link put at its name.
	// A name is tried as no link first, so that a page known to stand at
	// its name alone needs no look at the names beside it.
	NameInFolder at = LocateName(path);
	const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
	int fd = OpenToRead(at.folder, at.name, flags | O_NOFOLLOW);
	bool followed = fd < 0 && (errno == ELOOP || errno == EMLINK) && !at.inWalk;
	if (followed)
		fd = OpenThroughLink(at.folder, at.name, flags);
	if (fd < 0)
		return errno;
	struct stat info;
	int error = 0;
	if (fstat(fd, &info) != 0)
		error = errno;
	else if (S_ISDIR(info.st_mode))
		error = EISDIR;  // a folder opens on POSIX but is no page, as on Windows
	else if (!S_ISREG(info.st_mode))
		error = kNotRegularFile;
	if (error != 0) {
		close(fd);
		return error;
	}
	page->file = fd;
	page->id = ToFileId(info);
	page->mode = info.st_mode & 07777;
	page->owner = info.st_uid;
	page->group = info.st_gid;
	page->size = static_cast<std::int64_t>(info.st_size);
	page->modified = ModifiedAt(info);
	page->links = static_cast<std::uint32_t>(info.st_nlink);
	page->changed = ChangedAt(info);
	page->soleName = !followed && info.st_nlink == 1;
	return 0;
}

int RereadPageTraits(OpenedPage* page)
{
	struct stat info;
	if (fstat(page->file, &info) != 0)
		return errno;
	page->mode = info.st_mode & 07777;
	page->owner = info.st_uid;
	page->group = info.st_gid;
	page->links = static_cast<std::uint32_t>(info.st_nlink);
	page->changed = ChangedAt(info);
	page->soleName = page->soleName && info.st_nlink == 1;
	return 0;
}

int IdentifyName(const char* path, FileId* name, FileId* file)
{
	NameInFolder at = LocateName(path);
	struct stat info;
	if (fstatat(at.folder, at.name, &info, AT_SYMLINK_NOFOLLOW) != 0)
		return errno == ENOENT ? kNoSuchFile : errno;
	*name = *file = ToFileId(info);
	if (!S_ISLNK(info.st_mode))
		return 0;
	if (StatThroughLink(at.folder, at.name, &info) != 0)
		return errno == ENOENT ? kNoSuchFile : errno;
	*file = ToFileId(info);
	return 0;
}

int IdentifyFile(FileHandle file, FileId* id)
{
	struct stat info;
	if (fstat(ToFd(file), &info) != 0)
		return errno;
	*id = ToFileId(info);
	return 0;
}

int StampFile(const char* path, FileStamp* stamp)
{
	NameInFolder at = LocateName(path);
	struct stat info;
	if (fstatat(at.folder, at.name, &info, at.inWalk ? AT_SYMLINK_NOFOLLOW : 0) != 0)
		return errno == ENOENT ? kNoSuchFile : errno;
	*stamp = FileStamp{ToFileId(info), static_cast<std::int64_t>(info.st_size), ModifiedAt(info)};
	return 0;
}

// O_EXCL, and no link followed. Owner-only while it is written: no one
// else reads a half copy or writes into it. The lock holds it.
int CreateHeldFile(const char* path, FileHandle* file)
{
	NameInFolder at = LocateName(path);
	int fd = openat(at.folder, at.name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
	if (fd < 0)
		return errno == EEXIST ? kNameTaken : errno;
	// Between the create and the lock another run may have found the file
	// unlocked and be deleting it: this run leaves it to that one.
	if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
		int error = errno == EWOULDBLOCK ? kFileTakenOver : errno;
		close(fd);
		return error;
	}
	*file = fd;
	return 0;
}

// A run's copy is always a regular file, so a link (which O_NOFOLLOW
// refuses) or a file this user cannot open is no run's live copy here:
// deleting the name loses no other file's content.
int DeleteUnlessHeld(const char* path)
{
	NameInFolder at = LocateName(path);
	int fd = openat(at.folder, at.name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0 && errno == ENOENT)
		return 0;
	if (fd < 0 && errno != ELOOP && errno != EACCES)
		return errno;
	if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
		int error = errno == EWOULDBLOCK ? kFileInUse : errno;
		close(fd);
		return error;
	}
	// Held locked while it goes, so that no other run takes it for free.
	int error = unlinkat(at.folder, at.name, 0) == 0 || errno == ENOENT ? 0 : errno;
	if (fd >= 0)
		close(fd);
	return error;
}

long ReadFileBytes(FileHandle file, void* buffer, std::size_t size, int* error)
{
	for (;;) {
		ssize_t got = read(ToFd(file), buffer, size);
		if (got >= 0)
			return static_cast<long>(got);
		if (errno != EINTR) {
			*error = errno;
			return -1;
		}
	}
}

int WriteFileBytes(FileHandle file, const void* bytes, std::size_t size)
{
	const char* at = static_cast<const char*>(bytes);
	while (size > 0) {
		ssize_t put = write(ToFd(file), at, size);
		if (put < 0) {
			if (errno == EINTR)
				continue;
			return errno;
		}
		if (put == 0)
			return ENOSPC;
		at += put;
		size -= static_cast<std::size_t>(put);
	}
	return 0;
}

int SeekFile(FileHandle file, std::int64_t offset)
{
	return lseek(ToFd(file), static_cast<off_t>(offset), SEEK_SET) >= 0 ? 0 : errno;
}

int CloseFile(FileHandle file)
{
	return close(ToFd(file)) == 0 ? 0 : errno;
}

int RemoveFile(const char* path)
{
	NameInFolder at = LocateName(path);
	if (unlinkat(at.folder, at.name, 0) == 0)
		return 0;
	return errno == ENOENT ? kNoSuchFile : errno;
}

int RenameReplacing(const char* from, const char* to)
{
	NameInFolder old = LocateName(from);
	NameInFolder now = LocateName(to);
	return renameat(old.folder, old.name, now.folder, now.name) == 0 ? 0 : errno;
}

int LinkName(const char* existing, const char* newName)
{
	NameInFolder from = LocateName(existing);
	NameInFolder to = LocateName(newName);
	if (linkat(from.folder, from.name, to.folder, to.name, 0) == 0)
		return 0;
	return errno == EEXIST ? kNameExists : errno;
}

// An open descriptor keeps no name from being renamed or replaced here.
int CheckReplaceable(const char*)
{
	return 0;
}

int RenameWithoutReplacing(const char* from, const char* to)
{
	NameInFolder old = LocateName(from);
	NameInFolder now = LocateName(to);
#if defined(__linux__) && defined(RENAME_NOREPLACE)
	if (renameat2(old.folder, old.name, now.folder, now.name, RENAME_NOREPLACE) == 0)
		return 0;
	if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
		return errno;
#elif defined(__APPLE__)
	if (renameatx_np(old.folder, old.name, now.folder, now.name, RENAME_EXCL) == 0)
		return 0;
	if (errno != ENOTSUP)
		return errno;
#endif
	return LinkThenUnlink(old, now);
}

int ExchangeNames(const char* a, const char* b)
{
#if defined(__linux__) && defined(RENAME_EXCHANGE)
	NameInFolder one = LocateName(a);
	NameInFolder other = LocateName(b);
	if (renameat2(one.folder, one.name, other.folder, other.name, RENAME_EXCHANGE) == 0)
		return 0;
	return errno == EINVAL || errno == ENOSYS || errno == ENOTSUP ? kCannotExchange : errno;
#elif defined(__APPLE__)
	NameInFolder one = LocateName(a);
	NameInFolder other = LocateName(b);
	if (renameatx_np(one.folder, one.name, other.folder, other.name, RENAME_SWAP) == 0)
		return 0;
	return errno == ENOTSUP || errno == EINVAL ? kCannotExchange : errno;
#else
	(void)a;
	(void)b;
	return kCannotExchange;
#endif
}

int HoldLeftFile(const char* path, FileHandle* file)
{
	NameInFolder at = LocateName(path);
	int fd = openat(at.folder, at.name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
		return errno == ENOENT ? kNoSuchFile : errno;
	struct stat info;
	int error = 0;
	if (fstat(fd, &info) != 0)
		error = errno;
	else if (!S_ISREG(info.st_mode))
		error = kNotRegularFile;
	else if (flock(fd, LOCK_EX | LOCK_NB) != 0)
		error = errno == EWOULDBLOCK ? kFileInUse : errno;
	if (error != 0) {
		close(fd);
		return error;
	}
	*file = fd;
	return 0;
}

int HoldPageForRenames(FileHandle* file)
{
	if (flock(ToFd(*file), LOCK_EX | LOCK_NB) == 0)
		return 0;
	return errno == EWOULDBLOCK ? kFileInUse : errno;
}

void StartWriteBack(FileHandle file)
{
	StartWriteBackOf(file, 0, 0);
}

// A size of 0 reaches to the file's end.
void StartWriteBackOf(FileHandle file, std::int64_t offset, std::int64_t size)
{
#if defined(__linux__)
	// Only a start: a failure shows in the SyncFile that follows.
	sync_file_range(ToFd(file), offset, size, SYNC_FILE_RANGE_WRITE);
#else
	(void)file;
	(void)offset;
	(void)size;
#endif
}

int SyncFile(FileHandle file)
{
#if defined(__APPLE__)
	// Only F_FULLFSYNC gets past the disk's own cache there.
	if (fcntl(ToFd(file), F_FULLFSYNC) == 0)
		return 0;
#endif
	for (;;) {
		if (fdatasync(ToFd(file)) == 0)
			return 0;
		if (errno != EINTR)
			return errno;
	}
}

int CloseKeepingHold(FileHandle* file)
{
	// The new descriptor shares the open file, and so its lock; without
	// one, only the lock goes early.
	int held = fcntl(ToFd(*file), F_DUPFD_CLOEXEC, 0);
	int error = close(ToFd(*file)) == 0 ? 0 : errno;
	*file = held >= 0 ? held : kNoFile;
	return error;
}

const char* DescribeError(int error)
{
	return std::strerror(error == kNotAFolder ? ENOTDIR : error);
}

bool IsPathSeparator(char c)
{
	return c == '/';
}

char PathSeparator()
{
	return '/';
}
