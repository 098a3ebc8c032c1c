// One handler for every signal that ends the run: it gives the terminal
// back, deletes the temporary files of the jobs under way, and ends the
// program as the signal would have. Only async-signal-safe calls in it.
#include <atomic>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/posix/folder_of_names.h"
#include "platform/posix/terminal.h"

namespace {

const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Each one as the job made it: its name, longer than any a job takes,
// in the folder a walk held open (or the current one); the path it was
// registered with tells a job's own, outside the handler.
struct LiveTemporary {
	char name[1024];
	volatile sig_atomic_t folder = AT_FDCWD;
	volatile sig_atomic_t live = 0;
	char path[kSystemPathBytes];
};
LiveTemporary gLive[kLiveTemporaries];

// Held in the program itself, not by the system's signal mask: a flag
// costs no system call, where a page's job holds the signals twice. The
// handler runs on the main thread only (KeepSignalsFromThisThread), the
// one that holds and releases.
volatile sig_atomic_t gHolding = 0;
volatile sig_atomic_t gHeldSignal = 0;

// The handler goes first, so that the signal raised here ends the program
// as soon as it is delivered: at once outside a handler, on its return
// inside one.
void EndNow(int signal)
{
	RestoreTerminalOnSignal();
	for (const LiveTemporary& temporary : gLive) {
		if (temporary.live)
			unlinkat(temporary.folder, temporary.name, 0);
	}
	struct sigaction action = {};
	action.sa_handler = SIG_DFL;
	sigemptyset(&action.sa_mask);
	sigaction(signal, &action, nullptr);
	raise(signal);
}

// A signal that comes while the signals are held waits for their release.
void EndOnSignal(int signal)
{
	if (gHolding > 0) {
		if (gHeldSignal == 0)
			gHeldSignal = signal;
		return;
	}
	EndNow(signal);
}

}  // namespace

void InstallEndingHandlers()
{
	static bool installed = false;
	if (installed)
		return;
	installed = true;
	for (int signal : kEndingSignals) {
		struct sigaction previous;
		sigaction(signal, nullptr, &previous);
		// A signal the program was started to ignore stays ignored.
		if (previous.sa_handler == SIG_IGN)
			continue;
		struct sigaction action = {};
		action.sa_handler = EndOnSignal;
		// While one ends the run, the others wait.
		sigemptyset(&action.sa_mask);
		for (int other : kEndingSignals)
			sigaddset(&action.sa_mask, other);
		sigaction(signal, &action, nullptr);
	}
	// A write to a reader that went away fails instead; the jobs go on.
	std::signal(SIGPIPE, SIG_IGN);
	// So does a write past the file size limit (ulimit -f): that page's
	// job reports the error (27) and the next page is cleaned.
	std::signal(SIGXFSZ, SIG_IGN);
}

void RegisterLiveTemporary(const char* path)
{
	NameInFolder at = LocateName(path);
	std::size_t length = std::strlen(at.name);
	if (length >= sizeof gLive[0].name || std::strlen(path) >= sizeof gLive[0].path)
		return;
	for (LiveTemporary& temporary : gLive) {
		if (temporary.live)
			continue;
		std::memcpy(temporary.name, at.name, length + 1);
		std::strcpy(temporary.path, path);
		temporary.folder = at.folder;
		std::atomic_signal_fence(std::memory_order_seq_cst);
		temporary.live = 1;
		return;
	}
}

void ForgetLiveTemporary(const char* path)
{
	for (LiveTemporary& temporary : gLive) {
		if (temporary.live && std::strcmp(temporary.path, path) == 0) {
			temporary.live = 0;
			return;
		}
	}
}

void HoldEndingSignals()
{
	gHolding = gHolding + 1;
	std::atomic_signal_fence(std::memory_order_seq_cst);
}

void ReleaseEndingSignals()
{
	std::atomic_signal_fence(std::memory_order_seq_cst);
	gHolding = gHolding - 1;
	std::atomic_signal_fence(std::memory_order_seq_cst);
	if (gHolding == 0 && gHeldSignal != 0)
		EndNow(gHeldSignal);
}

void KeepSignalsFromThisThread()
{
	sigset_t handled;
	sigemptyset(&handled);
	for (int signal : kEndingSignals)
		sigaddset(&handled, signal);
	sigaddset(&handled, SIGTSTP);
	sigaddset(&handled, SIGCONT);
	pthread_sigmask(SIG_BLOCK, &handled, nullptr);
}
