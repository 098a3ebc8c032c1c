// Ctrl-C, Ctrl-Break and the console window closing end the run; the
// temporary file of the job under way goes with it. The handler runs on a
// thread of its own while the job goes on.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstring>

#include <string>

#include "platform/platform.h"
#include "platform/win32/wide_text.h"

namespace {

// The wide name is made when the file is registered: the handler must not
// convert or allocate, and a name of either kind is deleted exactly.
wchar_t gTemporary[32768];
volatile LONG gTemporaryLive = 0;

// Held by the job while it makes and registers its temporary file; the
// handler, on its own thread, waits for it.
SRWLOCK gGate = SRWLOCK_INIT;

// The file is held open (shared for delete), so it goes once the
// process ends and its handle is closed.
BOOL WINAPI EndOnControl(DWORD)
{
	AcquireSRWLockExclusive(&gGate);
	if (InterlockedCompareExchange(&gTemporaryLive, 0, 1) == 1)
		DeleteFileW(gTemporary);
	ReleaseSRWLockExclusive(&gGate);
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
	std::wstring wide;
	if (ToWidePath(path, &wide) != 0 || wide.size() >= sizeof gTemporary / sizeof gTemporary[0])
		return;
	std::memcpy(gTemporary, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
	InterlockedExchange(&gTemporaryLive, 1);
}

void ForgetLiveTemporary()
{
	InterlockedExchange(&gTemporaryLive, 0);
}

void HoldEndingSignals()
{
	AcquireSRWLockExclusive(&gGate);
}

void ReleaseEndingSignals()
{
	ReleaseSRWLockExclusive(&gGate);
}

// Console events are handled on a thread of the system's own, one at a
// time: no thread has anything to keep from them.
void KeepSignalsFromThisThread()
{
}
