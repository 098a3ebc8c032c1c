// Ctrl-C, Ctrl-Break and the console window closing end the run; the
// temporary file of the job under way goes with it. The handler runs on a
// thread of its own while the job goes on.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstring>

#include "platform/platform.h"

namespace {

char gTemporary[1024];
volatile LONG gTemporaryLive = 0;

// The file is held open (shared for delete), so it goes once the
// process ends and its handle is closed.
BOOL WINAPI EndOnControl(DWORD)
{
	if (InterlockedCompareExchange(&gTemporaryLive, 0, 1) == 1)
		DeleteFileA(gTemporary);
	return FALSE;  // the system's own handler ends the program
}

}  // namespace

void InstallEndingHandlers()
{
	static bool installed = false;
	if (!installed)
		installed = SetConsoleCtrlHandler(EndOnControl, TRUE) != 0;
}

void RegisterLiveTemporary(const char* path)
{
	InterlockedExchange(&gTemporaryLive, 0);
	std::size_t length = std::strlen(path);
	if (length >= sizeof gTemporary)
		return;
	std::memcpy(gTemporary, path, length + 1);
	InterlockedExchange(&gTemporaryLive, 1);
}

void ForgetLiveTemporary()
{
	InterlockedExchange(&gTemporaryLive, 0);
}
