// The system's open-file dialog, owned by the console window.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <commdlg.h>

#include "platform/platform.h"

// The record's full size: 88 bytes in a 32-bit program, 152 in a 64-bit one.
static_assert(sizeof(OPENFILENAMEA) == (sizeof(void*) == 4 ? 88 : 152),
    "the dialog record must be the full, current one");

bool ShowOpenFileDialog(const FileDialogRequest& request)
{
	OPENFILENAMEA record = {};
	record.lStructSize = sizeof record;
	record.hwndOwner = GetConsoleWindow();
	record.hInstance = GetModuleHandleA(nullptr);
	record.lpstrFilter = request.filter;
	record.lpstrCustomFilter = nullptr;
	record.nFilterIndex = 0;
	record.lpstrFile = request.selection;
	record.nMaxFile = static_cast<DWORD>(request.selectionSize);
	record.lpstrFileTitle = nullptr;
	record.lpstrInitialDir = request.initialFolder;
	record.lpstrTitle = request.title;
	record.Flags = OFN_EXPLORER | OFN_HIDEREADONLY;
	if (request.allowMultiple)
		record.Flags |= OFN_ALLOWMULTISELECT;
	record.lpstrDefExt = request.defaultExtension;
	return GetOpenFileNameA(&record) != 0;
}
