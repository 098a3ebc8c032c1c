// A path here names its file as it stands: no short names, no drives.
#include "platform/platform.h"

void ResolveNamedPath(const char* path, std::string* resolved, PathKind* kind)
{
	*resolved = path;
	*kind = CurrentPathKind();
}
