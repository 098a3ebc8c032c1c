#include "platform/posix/access_times.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/console.h"

namespace {

bool gKeepAccessTimes = false;

struct timespec AccessedAt(const struct stat& info)
{
#if defined(__APPLE__)
	return info.st_atimespec;
#else
	return info.st_atim;
#endif
}

}  // namespace

void KeepAccessTimes()
{
	gKeepAccessTimes = true;
}

int OpenToRead(int folder, const char* name, int flags)
{
#if defined(O_NOATIME)
	if (gKeepAccessTimes) {
		int fd = openat(folder, name, flags | O_NOATIME);
		if (fd >= 0 || errno != EPERM)
			return fd;
	}
#endif
	return openat(folder, name, flags);
}

// The link's own time of last access before it is followed, when the run
// keeps such times; valid is false otherwise.
namespace {

struct LinkTime {
	bool valid;
	struct stat link;
};

LinkTime BeforeFollowing(int folder, const char* name)
{
	LinkTime time{};
	time.valid = gKeepAccessTimes && fstatat(folder, name, &time.link, AT_SYMLINK_NOFOLLOW) == 0 &&
	    S_ISLNK(time.link.st_mode);
	return time;
}

// Puts the time back on the same link, and only when following set it:
// setting it changes the link's change time.
void AfterFollowing(int folder, const char* name, const LinkTime& time)
{
	struct stat now;
	int error = errno;
	if (time.valid && fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(now.st_mode) &&
	    now.st_dev == time.link.st_dev && now.st_ino == time.link.st_ino &&
	    (AccessedAt(now).tv_sec != AccessedAt(time.link).tv_sec ||
	     AccessedAt(now).tv_nsec != AccessedAt(time.link).tv_nsec)) {
		const struct timespec times[2] = {AccessedAt(time.link), {0, UTIME_OMIT}};
		utimensat(folder, name, times, AT_SYMLINK_NOFOLLOW);
	}
	errno = error;
}

}  // namespace

int OpenThroughLink(int folder, const char* name, int flags)
{
	LinkTime time = BeforeFollowing(folder, name);
	int fd = OpenToRead(folder, name, flags);
	AfterFollowing(folder, name, time);
	return fd;
}

int StatThroughLink(int folder, const char* name, struct stat* info)
{
	LinkTime time = BeforeFollowing(folder, name);
	int result = fstatat(folder, name, info, 0);
	AfterFollowing(folder, name, time);
	return result;
}
