// ext4 names its data mode only in its own list of a mount's options, not
// in the mount table, where the default mode is left out: the list is
// found by the name of the file system's device.
#if defined(__linux__)
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#endif

#include "platform/posix/journal_order.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#endif

#include "platform/files.h"

namespace {

#if defined(__linux__)

constexpr long kExt4Magic = 0xEF53;  // ext2, ext3 and ext4 alike

int ToFd(FileHandle file)
{
	return static_cast<int>(file);
}

// The device's name as the file system calls it ("vda1", "dm-0"): the
// last part of the link /sys/dev/block/MAJOR:MINOR.
bool DeviceName(std::uint64_t device, char* name, std::size_t size)
{
	char link[64];
	std::snprintf(link, sizeof link, "/sys/dev/block/%u:%u", major(device), minor(device));
	char target[512];
	ssize_t length = readlink(link, target, sizeof target - 1);
	if (length <= 0)
		return false;
	target[length] = '\0';
	const char* last = std::strrchr(target, '/');
	last = last != nullptr ? last + 1 : target;
	if (std::strlen(last) >= size)
		return false;
	std::strcpy(name, last);
	return true;
}

bool Ext4OrdersData(std::uint64_t device)
{
	char name[128];
	if (!DeviceName(device, name, sizeof name))
		return false;
	char path[192];
	std::snprintf(path, sizeof path, "/proc/fs/ext4/%s/options", name);
	int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	char options[4096];
	ssize_t got = read(fd, options, sizeof options - 1);
	close(fd);
	if (got <= 0)
		return false;
	options[got] = '\0';
	return OptionsOrderData(options);
}

#endif

}  // namespace

bool OptionsOrderData(const char* options)
{
	for (const char* line = options; *line != '\0';) {
		const char* end = std::strchr(line, '\n');
		std::size_t length = end != nullptr ? static_cast<std::size_t>(end - line) : std::strlen(line);
		for (const char* mode : {"data=ordered", "data=journal"}) {
			if (length == std::strlen(mode) && std::strncmp(line, mode, length) == 0)
				return true;
		}
		line += length + (end != nullptr ? 1 : 0);
	}
	return false;
}

// One answer a file system: the copies of a run mostly lie on one.
bool OrdersDataBeforeRenames(FileHandle file, const FileId& id)
{
#if defined(__linux__)
	static bool known = false;
	static std::uint64_t volume = 0;
	static bool orders = false;
	if (known && volume == id.volume)
		return orders;
	struct statfs info;
	orders = fstatfs(ToFd(file), &info) == 0 && info.f_type == kExt4Magic && Ext4OrdersData(id.volume);
	known = true;
	volume = id.volume;
	return orders;
#else
	(void)file;
	(void)id;
	return false;
#endif
}

int WaitForWriteBack(FileHandle file)
{
#if defined(__linux__)
	for (;;) {
		if (sync_file_range(ToFd(file), 0, 0,
		        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) == 0)
			return 0;
		if (errno != EINTR)
			return errno;
	}
#else
	return SyncFile(file);
#endif
}
