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

#include "platform/files.h"
#include "platform/win32/wide_text.h"

namespace {

// A folder the run walked: its path as the walk's paths begin, in each kind
// they can be of, and its full form.
struct WalkRoot {
	std::string bytes[2];
	bool have[2] = {false, false};
	std::wstring full;  // "\\?\C:\site\" or "\\?\UNC\server\share\site\"
};

// The roots stay for the whole run: a page a walk found is cleaned again
// after the walk (the whole-tag scan) under the same names.
std::vector<WalkRoot> roots;
// The walk under way: its root, and the folders it holds.
const WalkRoot* current = nullptr;
std::vector<HANDLE> heldFolders;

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

// The root of the current kind that path begins with, or null.
const WalkRoot* RootOf(const char* path)
{
	PathKind kind = CurrentPathKind();
	for (const WalkRoot& root : roots) {
		const std::string& bytes = root.bytes[kind];
		if (root.have[kind] && std::strncmp(path, bytes.c_str(), bytes.size()) == 0)
			return &root;
	}
	return nullptr;
}

}  // namespace

void BeginFolderWalk(const char* path)
{
	EndFolderWalk();
	WalkRoot root;
	std::wstring wide;
	if (ToWideText(path, &wide) != 0 || !FullForm(wide, &root.full))
		return;
	PathKind kind = CurrentPathKind();
	root.bytes[kind] = path;
	root.have[kind] = true;
	if (kind == kCodePagePath) {
		root.bytes[kUtf8Path] = WideNameAs(wide.c_str(), static_cast<int>(wide.size()), kUtf8Path);
		root.have[kUtf8Path] = true;
	}
	roots.push_back(root);
	current = &roots.back();
}

void EndFolderWalk()
{
	for (HANDLE folder : heldFolders)
		CloseHandle(folder);
	heldFolders.clear();
	current = nullptr;
}

bool WalkedNameAsWide(const char* path, std::wstring* wide)
{
	const WalkRoot* root = RootOf(path);
	if (root == nullptr)
		return false;
	std::wstring rest;
	if (ToWideText(path + root->bytes[CurrentPathKind()].size(), &rest) != 0)
		return false;
	// The full form knows only the backslash.
	for (wchar_t& c : rest) {
		if (c == L'/')
			c = L'\\';
	}
	*wide = root->full + rest;
	return true;
}

bool IsWalkUnderWay()
{
	return current != nullptr;
}

bool IsWalkRoot(const char* path)
{
	PathKind kind = CurrentPathKind();
	return current != nullptr && current->have[kind] && current->bytes[kind] == path;
}

bool HoldWalkedFolder(HANDLE folder)
{
	if (current == nullptr)
		return false;
	heldFolders.push_back(folder);
	return true;
}
