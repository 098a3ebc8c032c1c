// A walk's names here are the bytes of the entries, taken as they stand.
#include "platform/platform.h"

void BeginFolderWalk(const char*)
{
}

void EndFolderWalk()
{
}
