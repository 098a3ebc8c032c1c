// The system's open-file dialog, owned by the console window, in its wide
// form: the narrow one replaces every character the code page lacks, and
// its names could be a different file's.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cderr.h>
#include <commdlg.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/win32/wide_text.h"

// The record's full size: 88 bytes in a 32-bit program, 152 in a 64-bit one.
static_assert(sizeof(OPENFILENAMEW) == (sizeof(void*) == 4 ? 88 : 152),
    "the dialog record must be the full, current one");

namespace {

// A code-page text as a wide one; the filter's and the title's zeros are
// kept, for the length is given.
std::wstring Widen(const char* text, std::size_t length)
{
	std::wstring wide;
	int size = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0);
	if (size > 0) {
		wide.resize(static_cast<std::size_t>(size));
		MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), &wide[0], size);
	}
	return wide;
}

// The length of a list of zero-ended strings up to its final zero.
std::size_t ListLength(const char* list)
{
	std::size_t length = 0;
	while (list[length] != '\0')
		length += std::strlen(list + length) + 1;
	return length + 1;
}

// The wide strings of the selection, each up to its zero, until the empty one.
std::size_t SplitSelection(const wchar_t* selection, std::size_t size, const wchar_t** names,
    std::size_t most)
{
	std::size_t count = 0;
	std::size_t at = 0;
	while (at < size && selection[at] != L'\0' && count < most) {
		names[count++] = selection + at;
		at += static_cast<std::size_t>(lstrlenW(selection + at)) + 1;
	}
	return count;
}

// Fills the caller's selection in the same shape, every string of one
// kind: the code page's bytes when it holds every name, else UTF-8. False
// when the names do not fit.
bool StoreSelection(const wchar_t* const* names, std::size_t count,
    const FileDialogRequest& request, PathKind* kind)
{
	*kind = kCodePagePath;
	for (std::size_t i = 0; i < count && *kind == kCodePagePath; ++i)
		*kind = KindOfWideName(names[i], lstrlenW(names[i]));
	std::size_t used = 0;
	for (std::size_t i = 0; i < count; ++i) {
		std::string bytes = WideNameAs(names[i], lstrlenW(names[i]), *kind);
		if (used + bytes.size() + 2 > request.selectionSize)
			return false;
		std::memcpy(request.selection + used, bytes.c_str(), bytes.size() + 1);
		used += bytes.size() + 1;
	}
	request.selection[used] = '\0';
	if (count == 1)
		request.selection[used + 1] = '\0';
	return true;
}

}  // namespace

bool ShowOpenFileDialog(const FileDialogRequest& request)
{
	std::wstring filter = Widen(request.filter, ListLength(request.filter));
	std::wstring title = Widen(request.title, std::strlen(request.title) + 1);
	std::wstring extension = Widen(request.defaultExtension, std::strlen(request.defaultExtension) + 1);
	// The folder is a path of the current kind; one that does not convert
	// leaves the dialog to choose.
	std::wstring folder;
	bool haveFolder = request.initialFolder != nullptr &&
	    ToWidePath(request.initialFolder, &folder) == 0;
	std::size_t size = request.selectionSize;
	wchar_t* selection = static_cast<wchar_t*>(std::calloc(size, sizeof(wchar_t)));
	if (selection == nullptr)
		return false;

	OPENFILENAMEW record = {};
	record.lStructSize = sizeof record;
	record.hwndOwner = GetConsoleWindow();
	record.hInstance = GetModuleHandleW(nullptr);
	record.lpstrFilter = filter.c_str();
	record.lpstrCustomFilter = nullptr;
	record.nFilterIndex = 0;
	record.lpstrFile = selection;
	record.nMaxFile = static_cast<DWORD>(size);
	record.lpstrFileTitle = nullptr;
	record.lpstrInitialDir = haveFolder ? folder.c_str() : nullptr;
	record.lpstrTitle = title.c_str();
	record.Flags = OFN_EXPLORER | OFN_HIDEREADONLY;
	if (request.allowMultiple)
		record.Flags |= OFN_ALLOWMULTISELECT;
	record.lpstrDefExt = extension.c_str();
	bool chosen = GetOpenFileNameW(&record) != 0;
	bool tooLarge = !chosen && CommDlgExtendedError() == FNERR_BUFFERTOOSMALL;
	selection[size - 1] = L'\0';

	// The folder and at most every name the buffer can hold.
	std::size_t most = size / 2 + 1;
	const wchar_t** names = static_cast<const wchar_t**>(std::malloc(most * sizeof *names));
	PathKind kind = kCodePagePath;
	if (chosen && names != nullptr) {
		std::size_t count = SplitSelection(selection, size, names, most);
		chosen = count > 0 && StoreSelection(names, count, request, &kind);
		// As bytes the names can take more room than as characters.
		tooLarge = count > 0 && !chosen;
	} else {
		chosen = false;
	}
	if (request.kind != nullptr)
		*request.kind = kind;
	if (request.tooLarge != nullptr)
		*request.tooLarge = tooLarge;
	std::free(names);
	std::free(selection);
	return chosen;
}
