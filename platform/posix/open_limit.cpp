// How many files the process may hold open at once (ulimit -n).
#include <climits>

#include <sys/resource.h>

#include "platform/files.h"

long OpenFilesAllowed()
{
	rlimit limit;
	if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
	    limit.rlim_cur > static_cast<rlim_t>(LONG_MAX))
		return LONG_MAX;
	return static_cast<long>(limit.rlim_cur);
}
