// The kind of the paths of the job under way, read by the platform's file
// calls, error texts and console writer.
#include "platform/path_kind.h"

namespace {

PathKind currentKind = kCodePagePath;

}  // namespace

void UsePathKind(PathKind kind)
{
	currentKind = kind;
}

PathKind CurrentPathKind()
{
	return currentKind;
}
