// The process's current folder.
#include <unistd.h>

#include "platform/platform.h"

bool GetCurrentFolder(char* buffer, std::size_t size)
{
	return getcwd(buffer, size) != nullptr;
}

bool SetCurrentFolder(const char* path)
{
	return chdir(path) == 0;
}
