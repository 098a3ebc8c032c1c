// A path here names its file as it stands: no short names, no drives, and
// its length is its bytes.
#include <cstring>

#include "platform/console.h"
#include "platform/files.h"

void ResolveNamedPath(const char* path, std::string* resolved, PathKind* kind)
{
	*resolved = path;
	*kind = CurrentPathKind();
}

std::size_t PathLength(const char* path)
{
	return std::strlen(path);
}

const char* PathLengthUnit()
{
	return "bytes";
}
