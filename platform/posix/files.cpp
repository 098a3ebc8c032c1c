// Files on POSIX: plain descriptors, and a rename that refuses to replace.
#if defined(__linux__)
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

namespace {

int ToFd(FileHandle file)
{
	return static_cast<int>(file);
}

// Where the file system cannot rename without replacing, a hard link
// gives the same guarantee: link fails when the new name exists.
int LinkThenUnlink(const char* from, const char* to)
{
	if (link(from, to) != 0)
		return errno;
	if (unlink(from) != 0) {
		int error = errno;
		unlink(to);
		return error;
	}
	return 0;
}

}  // namespace

int OpenFileForReading(const char* path, FileHandle* file)
{
	*file = kNoFile;
	int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return errno;
	// A folder opens on POSIX but is no page: refuse it here, as Windows does.
	struct stat info;
	int error = fstat(fd, &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : 0;
	if (error != 0) {
		close(fd);
		return error;
	}
	*file = fd;
	return 0;
}

int CreateFileForWriting(const char* path, FileHandle model, FileHandle* file)
{
	*file = kNoFile;
	mode_t mode = 0666;
	struct stat info;
	bool modelled = model != kNoFile && fstat(ToFd(model), &info) == 0;
	if (modelled)
		mode = info.st_mode & 0777;
	// Whatever stands at the name goes, and a new file takes its place:
	// writing into it would write through a symbolic or hard link into
	// some other file and destroy its content. O_EXCL refuses a link
	// planted again in between.
	if (unlink(path) != 0 && errno != ENOENT)
		return errno;
	int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
	if (fd < 0)
		return errno;
	// The umask may have narrowed the bits; the copy gets the page's own.
	if (modelled && fchmod(fd, mode) != 0) {
		int error = errno;
		close(fd);
		unlink(path);
		return error;
	}
	*file = fd;
	return 0;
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
	if (unlink(path) == 0)
		return 0;
	return errno == ENOENT ? kNoSuchFile : errno;
}

int RenameWithoutReplacing(const char* from, const char* to)
{
#if defined(__linux__) && defined(RENAME_NOREPLACE)
	if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
		return 0;
	if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
		return errno;
#elif defined(__APPLE__)
	if (renamex_np(from, to, RENAME_EXCL) == 0)
		return 0;
	if (errno != ENOTSUP)
		return errno;
#endif
	return LinkThenUnlink(from, to);
}

const char* DescribeError(int error)
{
	return std::strerror(error);
}

bool IsPathSeparator(char c)
{
	return c == '/';
}

char PathSeparator()
{
	return '/';
}
