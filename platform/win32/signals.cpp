// Ctrl-C, Ctrl-Break and the console window closing end the run; the
// temporary files of the jobs under way go with it. The handler runs on a
// thread of its own while the job goes on.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <string>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/win32/wide_text.h"

namespace {

// The wide name is made when the file is registered, as the job holds
// the gate: the handler must not convert or allocate, and a name of either
// kind is deleted exactly. The path it was registered with tells a job's
// own, outside the handler.
struct LiveTemporary {
	std::wstring wide;
	std::string path;
	volatile LONG live = 0;
};
LiveTemporary gLive[kLiveTemporaries];

// Held by the job while it makes and registers its temporary file; the
// handler, on its own thread, waits for it.
SRWLOCK gGate = SRWLOCK_INIT;

// Holds nest on the job's thread: a job's report may hold the gate past
// a step that holds it too.
int gHoldDepth = 0;

// The file is held open (shared for delete), so it goes once the
// process ends and its handle is closed. The gate stays taken until the
// process ends: the job waits at its next step instead of starting a
// rename that the end would cut in two.
BOOL WINAPI EndOnControl(DWORD)
{
	AcquireSRWLockExclusive(&gGate);
	for (LiveTemporary& temporary : gLive) {
		if (InterlockedCompareExchange(&temporary.live, 0, 1) == 1)
			DeleteFileW(temporary.wide.c_str());
	}
	return FALSE;  // the system's own handler ends the program
}

}  // namespace

void InstallEndingHandlers()
{
	static bool installed = false;
	if (!installed)
		installed = SetConsoleCtrlHandler(EndOnControl, TRUE) != 0;
}

// Called between HoldEndingSignals and ReleaseEndingSignals: the handler
// waits at the gate while a slot is filled.
void RegisterLiveTemporary(const char* path)
{
	std::wstring wide;
	if (ToWidePath(path, &wide) != 0)
		return;
	for (LiveTemporary& temporary : gLive) {
		if (temporary.live != 0)
			continue;
		temporary.wide = wide;
		temporary.path = path;
		InterlockedExchange(&temporary.live, 1);
		return;
	}
}

void ForgetLiveTemporary(const char* path)
{
	for (LiveTemporary& temporary : gLive) {
		if (temporary.live != 0 && temporary.path == path) {
			InterlockedExchange(&temporary.live, 0);
			return;
		}
	}
}

void HoldEndingSignals()
{
	if (gHoldDepth++ == 0)
		AcquireSRWLockExclusive(&gGate);
}

void ReleaseEndingSignals()
{
	if (--gHoldDepth == 0)
		ReleaseSRWLockExclusive(&gGate);
}

// Console events are handled on a thread of the system's own, one at a
// time: no thread has anything to keep from them.
void KeepSignalsFromThisThread()
{
}
