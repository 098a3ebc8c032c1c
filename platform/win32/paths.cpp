// Paths on Windows: both slashes separate, and the current folder is read
// and set through the wide calls, so that a folder whose name the code
// page cannot hold is given back as it was.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/win32/wide_text.h"

// Windows takes both slashes; the backslash is its own.
bool IsPathSeparator(char c)
{
	return c == '\\' || c == '/';
}

char PathSeparator()
{
	return '\\';
}

bool GetCurrentFolder(char* buffer, std::size_t size, PathKind* kind)
{
	DWORD length = GetCurrentDirectoryW(0, nullptr);
	if (length == 0)
		return false;
	std::wstring wide(length, L'\0');
	length = GetCurrentDirectoryW(length, &wide[0]);
	if (length == 0 || length >= wide.size())
		return false;
	std::string bytes = FromWideName(wide.c_str(), static_cast<int>(length), kind);
	if (bytes.size() >= size)
		return false;
	std::memcpy(buffer, bytes.c_str(), bytes.size() + 1);
	return true;
}

bool SetCurrentFolder(const char* path)
{
	std::wstring wide;
	return ToWidePath(path, &wide) == 0 && SetCurrentDirectoryW(wide.c_str()) != 0;
}
