// Paths on Windows: both slashes separate, and the runtime's own calls
// read and set the current folder.
#include <direct.h>

#include "platform/platform.h"

// Windows takes both slashes; the backslash is its own.
bool IsPathSeparator(char c)
{
	return c == '\\' || c == '/';
}

char PathSeparator()
{
	return '\\';
}

bool GetCurrentFolder(char* buffer, std::size_t size)
{
	return _getcwd(buffer, static_cast<int>(size)) != nullptr;
}

bool SetCurrentFolder(const char* path)
{
	return _chdir(path) == 0;
}
