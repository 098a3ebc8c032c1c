#include "platform/posix/access_times.h"

#include <cerrno>

#include <fcntl.h>

#include "platform/console.h"

namespace {

bool gKeepAccessTimes = false;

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
