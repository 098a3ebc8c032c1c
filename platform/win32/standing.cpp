// A name's link and kind, for judging whether a backup may stand for a
// page's original. Windows gives a file made here the folder's
// inherited rights, not the page's, and has no owner or bits to compare:
// those are 0 for every file.
#include <windows.h>

#include "platform/files.h"
#include "platform/win32/wide_text.h"

int InspectStanding(const char* path, bool followLink, FileStanding* standing)
{
	std::wstring wide;
	if (int error = ToWidePath(path, &wide))
		return error;
	DWORD attributes = GetFileAttributesW(wide.c_str());
	if (attributes == INVALID_FILE_ATTRIBUTES) {
		DWORD error = GetLastError();
		return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? kNoSuchFile
		                                                                     : static_cast<int>(error);
	}
	standing->link = !followLink && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
	standing->regular = (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
	standing->owner = 0;
	standing->mode = 0;
	standing->accessListSize = 0;
	return 0;
}

std::uint32_t RunningUser()
{
	return 0;
}
