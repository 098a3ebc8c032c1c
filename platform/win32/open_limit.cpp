// Windows gives a process millions of handles: no limit a run can meet.
#include <climits>

#include "platform/files.h"

long OpenFilesAllowed()
{
	return LONG_MAX;
}
