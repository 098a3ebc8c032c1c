// Keys from standard input. A terminal is put in non-canonical, no-echo
// mode while the keyboard is held (a run holds it from its disclaimer to
// its closing key), and given back as it was on every way out: the end of
// the wait, a signal that ends the program (through the run's ending
// handlers), a stop. Any other input (a pipe, a file) gives its bytes as
// the keys.
#include <cerrno>
#include <csignal>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/posix/terminal.h"

namespace {

constexpr int kEscape = 0x1B;

// Written before the handlers are installed, read by them.
termios gSavedMode;
termios gKeyMode;
volatile sig_atomic_t gModeChanged = 0;
// Set when a stop gave the terminal back: the next poll takes it again,
// also where the stop was ignored (a process group without a shell to
// continue it).
volatile sig_atomic_t gModeToRetake = 0;

struct sigaction gPreviousStop;
struct sigaction gPreviousContinue;

int gHoldDepth = 0;   // BeginKeyWait calls not yet ended
bool gLent = false;   // the terminal given back for a line of text
bool gInputEnded = false;
int gPushedBack = -1;  // a byte read ahead while a key sequence was told apart

void SetHandler(int signal, void (*handler)(int), int flags, struct sigaction* previous)
{
	struct sigaction action = {};
	action.sa_handler = handler;
	action.sa_flags = flags;
	sigemptyset(&action.sa_mask);
	sigaction(signal, &action, previous);
}

// A stopped program must not leave the shell a terminal without echo.
void RestoreAndStop(int)
{
	int saved = errno;
	tcsetattr(STDIN_FILENO, TCSANOW, &gSavedMode);
	gModeToRetake = 1;
	SetHandler(SIGTSTP, SIG_DFL, 0, nullptr);
	raise(SIGTSTP);
	errno = saved;
}

void OnContinue(int)
{
	int saved = errno;
	if (gModeChanged) {
		tcsetattr(STDIN_FILENO, TCSANOW, &gKeyMode);
		gModeToRetake = 0;
		SetHandler(SIGTSTP, RestoreAndStop, 0, nullptr);
	}
	errno = saved;
}

// A signal the program was started to ignore stays ignored.
void CatchUnlessIgnored(int signal, void (*handler)(int), int flags, struct sigaction* previous)
{
	sigaction(signal, nullptr, previous);
	if (previous->sa_handler != SIG_IGN)
		SetHandler(signal, handler, flags, nullptr);
}

void InstallHandlers()
{
	InstallEndingHandlers();
	CatchUnlessIgnored(SIGTSTP, RestoreAndStop, 0, &gPreviousStop);
	SetHandler(SIGCONT, OnContinue, SA_RESTART, &gPreviousContinue);
}

void RemoveHandlers()
{
	sigaction(SIGTSTP, &gPreviousStop, nullptr);
	sigaction(SIGCONT, &gPreviousContinue, nullptr);
}

// True when a byte can be read without waiting, or the input is over.
bool InputReady(int milliseconds)
{
	pollfd input = {STDIN_FILENO, POLLIN, 0};
	int ready = poll(&input, 1, milliseconds);
	if (ready < 0)
		return false;
	return ready > 0;
}

constexpr int kEnded = -1;
constexpr int kNothing = -2;

// One byte; kNothing when none can be had now; kEnded at the end of the
// input (a closed pipe, a hung-up terminal, a file read to its end or an
// input that cannot be read).
int ReadByte()
{
	unsigned char byte;
	for (;;) {
		ssize_t got = read(STDIN_FILENO, &byte, 1);
		if (got == 1)
			return byte;
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0 && errno == EAGAIN)
			return kNothing;
		gInputEnded = true;
		return kEnded;
	}
}

// A terminal sends a key such as an arrow as a sequence (ESC [ A): take it
// whole, so that it is one key and leaves nothing behind for the shell.
void SkipKeySequence()
{
	if (!InputReady(0))
		return;
	int next = ReadByte();
	if (next < 0)
		return;
	if (next != '[' && next != 'O') {
		gPushedBack = next;
		return;
	}
	for (int length = 0; length < 16 && InputReady(0); ++length) {
		int byte = ReadByte();
		if (byte < 0 || (byte >= 0x40 && byte <= 0x7E))
			return;
	}
}

}  // namespace

void RestoreTerminalOnSignal()
{
	if (gModeChanged)
		tcsetattr(STDIN_FILENO, TCSANOW, &gSavedMode);
}

void BeginKeyWait()
{
	if (gHoldDepth++ > 0)
		return;
	if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &gSavedMode) != 0)
		return;
	gKeyMode = gSavedMode;
	gKeyMode.c_lflag &= ~(ICANON | ECHO | ECHONL);
	gKeyMode.c_cc[VMIN] = 1;
	gKeyMode.c_cc[VTIME] = 0;
	gModeChanged = 1;
	InstallHandlers();
	// TCSANOW keeps keys typed before the wait: the caller decides about them.
	if (tcsetattr(STDIN_FILENO, TCSANOW, &gKeyMode) != 0) {
		gModeChanged = 0;
		RemoveHandlers();
	}
}

void EndKeyWait()
{
	if (gHoldDepth == 0 || --gHoldDepth > 0)
		return;
	if (gLent) {
		// Given back already: only the handlers are left to remove.
		gLent = false;
		RemoveHandlers();
		return;
	}
	if (!gModeChanged)
		return;
	tcsetattr(STDIN_FILENO, TCSANOW, &gSavedMode);
	gModeChanged = 0;
	gModeToRetake = 0;
	RemoveHandlers();
}

bool KeysComeFromConsole()
{
	return isatty(STDIN_FILENO) != 0;
}

void LendTerminalForLine()
{
	if (!gModeChanged)
		return;
	// Cleared first, so that a continue after a stop does not take it back.
	gModeChanged = 0;
	gLent = true;
	tcsetattr(STDIN_FILENO, TCSANOW, &gSavedMode);
}

void TakeTerminalBack()
{
	if (!gLent)
		return;
	gLent = false;
	gModeChanged = 1;
	tcsetattr(STDIN_FILENO, TCSANOW, &gKeyMode);
}

int PollKeyboard()
{
	if (gModeToRetake && gModeChanged) {
		gModeToRetake = 0;
		tcsetattr(STDIN_FILENO, TCSANOW, &gKeyMode);
		SetHandler(SIGTSTP, RestoreAndStop, 0, nullptr);
	}
	if (gPushedBack >= 0) {
		int key = gPushedBack;
		gPushedBack = -1;
		return key == 0 ? kNoKey : key;
	}
	if (gInputEnded)
		return kInputEnded;
	if (!InputReady(0))
		return kNoKey;
	int key = ReadByte();
	if (key == kEnded)
		return kInputEnded;
	if (key == kNothing)
		return kNoKey;
	if (key == kEscape && gModeChanged)
		SkipKeySequence();
	return key == 0 ? kNoKey : key;
}

void PauseForInput(int milliseconds)
{
	if (gPushedBack >= 0 || gInputEnded)
		return;
	InputReady(milliseconds);
}
