// The names of a folder walk on Windows. A path the user types is read the
// way Windows reads it: a trailing dot or space is dropped, so "site." is
// "site". A name a listing gave is the name of one entry, and a walk must
// open that entry: below the walk's root every path goes to the system in
// its full "\\?\" form, which is taken exactly as written.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/wide_text.h"

namespace {

struct Walk {
	bool active = false;
	// The root as the walk's paths begin, in each kind they can be of.
	std::string rootBytes[2];
	bool haveRoot[2] = {false, false};
	std::wstring fullRoot;  // "\\?\C:\site\" or "\\?\UNC\server\share\site\"
	std::vector<HANDLE> heldFolders;
};

Walk walk;

bool StartsWith(const std::wstring& text, const wchar_t* start)
{
	return text.compare(0, std::wcslen(start), start) == 0;
}

// The root made full as Windows reads a typed path, then put in the form
// that no later call reads again.
bool FullForm(const std::wstring& root, std::wstring* full)
{
	DWORD length = GetFullPathNameW(root.c_str(), 0, nullptr, nullptr);
	if (length == 0)
		return false;
	std::wstring path(length, L'\0');
	length = GetFullPathNameW(root.c_str(), length, &path[0], nullptr);
	if (length == 0 || length >= path.size())
		return false;
	path.resize(length);
	if (StartsWith(path, L"\\\\?\\") || StartsWith(path, L"\\\\.\\"))
		*full = path;
	else if (StartsWith(path, L"\\\\"))
		*full = L"\\\\?\\UNC\\" + path.substr(2);
	else
		*full = L"\\\\?\\" + path;
	if (full->empty() || full->back() != L'\\')
		*full += L'\\';
	return true;
}

}  // namespace

void BeginFolderWalk(const char* root)
{
	EndFolderWalk();
	std::wstring wide;
	if (ToWideText(root, &wide) != 0 || !FullForm(wide, &walk.fullRoot))
		return;
	PathKind kind = CurrentPathKind();
	walk.rootBytes[kind] = root;
	walk.haveRoot[kind] = true;
	if (kind == kCodePagePath) {
		walk.rootBytes[kUtf8Path] = WideNameAs(wide.c_str(), static_cast<int>(wide.size()), kUtf8Path);
		walk.haveRoot[kUtf8Path] = true;
	}
	walk.active = true;
}

void EndFolderWalk()
{
	for (HANDLE folder : walk.heldFolders)
		CloseHandle(folder);
	walk = Walk();
}

bool WalkedNameAsWide(const char* path, std::wstring* wide)
{
	PathKind kind = CurrentPathKind();
	if (!walk.active || !walk.haveRoot[kind])
		return false;
	const std::string& root = walk.rootBytes[kind];
	if (std::strncmp(path, root.c_str(), root.size()) != 0)
		return false;
	std::wstring rest;
	if (ToWideText(path + root.size(), &rest) != 0)
		return false;
	// The full form knows only the backslash.
	for (wchar_t& c : rest) {
		if (c == L'/')
			c = L'\\';
	}
	*wide = walk.fullRoot + rest;
	return true;
}

bool IsWalkRoot(const char* path)
{
	PathKind kind = CurrentPathKind();
	return walk.active && walk.haveRoot[kind] && walk.rootBytes[kind] == path;
}

bool HoldWalkedFolder(HANDLE folder)
{
	if (!walk.active)
		return false;
	walk.heldFolders.push_back(folder);
	return true;
}
