// A walk's names here are the bytes of the entries, taken as they stand.
#include "platform/files.h"

void BeginFolderWalk(const char*)
{
}

void EndFolderWalk()
{
}
