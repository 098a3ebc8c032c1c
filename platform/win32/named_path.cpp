// A path the user named, as Windows calls the file: the names a job
// derives (NAME.tmp, NAME.bak) must be made from the long name, or the
// page comes back under its short one and every link to it breaks.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/win32/wide_text.h"
#include "strip/ascii.h"

namespace {

bool IsSeparator(wchar_t c)
{
	return c == L'\\' || c == L'/';
}

// "Q:" or "Q:sub": a drive's letter without its root, read against the
// current folder that Windows keeps for that drive.
bool IsDriveRelative(const std::wstring& path)
{
	return path.size() >= 2 && path[1] == L':' && path[0] < 0x80 &&
	    IsAsciiLetter(static_cast<unsigned char>(path[0])) && (path.size() == 2 || !IsSeparator(path[2]));
}

// Each call asked for the size first, then filled.
template <typename Call>
bool CallForPath(Call call, std::wstring* path)
{
	DWORD length = call(nullptr, 0);
	if (length == 0)
		return false;
	std::wstring result(length, L'\0');
	length = call(&result[0], length);
	if (length == 0 || length >= result.size())
		return false;
	result.resize(length);
	*path = result;
	return true;
}

// Only a path that holds a '~' can hold a short name; any other path is
// left untouched, case and all.
void ExpandShortNames(std::wstring* path)
{
	if (path->find(L'~') == std::wstring::npos)
		return;
	std::wstring from = *path;
	CallForPath([&](wchar_t* buffer, DWORD size) { return GetLongPathNameW(from.c_str(), buffer, size); },
	    path);
}

}  // namespace

void ResolveNamedPath(const char* path, std::string* resolved, PathKind* kind)
{
	*resolved = path;
	*kind = CurrentPathKind();
	std::wstring wide;
	if (ToWideText(path, &wide) != 0)
		return;
	std::wstring named = wide;
	if (IsDriveRelative(wide)) {
		CallForPath([&](wchar_t* buffer, DWORD size) {
			return GetFullPathNameW(named.c_str(), size, buffer, nullptr);
		}, &wide);
	}
	ExpandShortNames(&wide);
	if (wide != named)
		*resolved = FromWideName(wide.c_str(), static_cast<int>(wide.size()), kind);
}

// A path that does not convert is never opened; its bytes are its length.
std::size_t PathLength(const char* path)
{
	std::wstring wide;
	return ToWideText(path, &wide) == 0 ? wide.size() : std::strlen(path);
}

const char* PathLengthUnit()
{
	return "characters";
}
