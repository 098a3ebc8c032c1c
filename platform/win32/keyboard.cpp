// The keyboard on Windows. A console's keys come through _kbhit and
// _getch; when standard input is a pipe or a file, its bytes are the keys
// and its end is reported, so that a script never hangs at a prompt.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <conio.h>

#include "platform/console.h"
#include "platform/win32/console_key.h"

namespace {

enum class InputKind { kConsole, kPipe, kOther };

constexpr DWORD kPeekedEventsSize = 64;

HANDLE StandardInput()
{
	return GetStdHandle(STD_INPUT_HANDLE);
}

InputKind KindOfInput(HANDLE input)
{
	DWORD mode = 0;
	if (GetConsoleMode(input, &mode))
		return InputKind::kConsole;
	if (GetFileType(input) == FILE_TYPE_PIPE)
		return InputKind::kPipe;
	return InputKind::kOther;
}

bool HasNoInput(HANDLE input)
{
	return input == nullptr || input == INVALID_HANDLE_VALUE;
}

int TakeWaitingCode(void*)
{
	return _kbhit() ? _getch() & 0xFF : -1;
}

int PollConsole()
{
	if (!_kbhit())
		return kNoKey;
	return KeyOfConsoleCodes(_getch() & 0xFF, GetConsoleCP(), TakeWaitingCode, nullptr);
}

// The second byte of a piped character is read as part of it: the piped
// bytes are in the system's code page, and at 932 "ペ" (0x83 0x79) would
// otherwise answer 'y'.
int TakeTrailByte(void* context)
{
	unsigned char byte = 0;
	DWORD got = 0;
	ReadFile(*static_cast<HANDLE*>(context), &byte, 1, &got, nullptr);
	return byte;
}

int ReadInputByte(HANDLE input)
{
	unsigned char byte = 0;
	DWORD got = 0;
	if (!ReadFile(input, &byte, 1, &got, nullptr) || got == 0)
		return kInputEnded;
	if (byte == 0)
		return kNoKey;
	// A pipe has no key without a character: only a lead byte has a second.
	if (IsDBCSLeadByteEx(GetACP(), byte))
		TakeTrailByte(&input);
	return byte;
}

// A pipe is asked how much waits, so that the poll does not block. Where
// it cannot tell (Wine gives ERROR_NOT_SUPPORTED for a pipe from the Unix
// side), the read blocks until a byte or the end comes.
int PollPipe(HANDLE input)
{
	DWORD waiting = 0;
	if (!PeekNamedPipe(input, nullptr, 0, nullptr, &waiting, nullptr)) {
		if (GetLastError() == ERROR_BROKEN_PIPE)
			return kInputEnded;  // the writer has gone: the pipe is over
		return ReadInputByte(input);
	}
	if (waiting == 0)
		return kNoKey;
	return ReadInputByte(input);
}

bool MakesNoKey(const INPUT_RECORD& record)
{
	if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown)
		return true;
	switch (record.Event.KeyEvent.wVirtualKeyCode) {
	case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_CAPITAL:
	case VK_NUMLOCK: case VK_SCROLL: case VK_LWIN: case VK_RWIN:
		return true;
	default:
		return false;
	}
}

// Takes from the front of the console's input the events that no read
// turns into a key (mouse, focus, key releases, lone Shift or Ctrl), so
// that they do not keep waking the wait. Returns the events left.
DWORD DropEventsThatMakeNoKey(HANDLE input)
{
	INPUT_RECORD records[kPeekedEventsSize];
	DWORD count = 0;
	if (!PeekConsoleInputA(input, records, kPeekedEventsSize, &count))
		return 0;
	DWORD drop = 0;
	while (drop < count && MakesNoKey(records[drop]))
		++drop;
	if (drop > 0)
		ReadConsoleInputA(input, records, drop, &drop);
	DWORD left = 0;
	GetNumberOfConsoleInputEvents(input, &left);
	return left;
}

// Waits on the console's input handle, which is signalled while events are
// queued. Events the runtime does not take as a key would keep it
// signalled; when such a queue has not changed since the last early
// return, the pause simply sleeps.
void PauseOnConsole(HANDLE input, DWORD milliseconds)
{
	static DWORD eventsAtLastReturn = 0;
	DWORD start = GetTickCount();
	for (;;) {
		DWORD left = DropEventsThatMakeNoKey(input);
		if (left > 0) {
			if (left != eventsAtLastReturn) {
				eventsAtLastReturn = left;
				return;
			}
			Sleep(milliseconds);
			return;
		}
		eventsAtLastReturn = 0;
		DWORD spent = GetTickCount() - start;
		if (spent >= milliseconds)
			return;
		if (WaitForSingleObject(input, milliseconds - spent) != WAIT_OBJECT_0)
			return;
	}
}

}  // namespace

// A key without a character comes as a prefix and a second code; the
// second code could read as 'Y' or 'N' (Shift+F6 gives 0x59), so the pair
// is taken as one key. A character of two bytes in the console's code page
// comes as its two bytes (at 932 "ペ" is 0x83 0x79), and its second byte
// could read as 'y' as well: the pair is one key too.
int KeyOfConsoleCodes(int first, UINT codePage, int (*takeNext)(void* context), void* context)
{
	if (first == 0 || first == kExtendedPrefix) {
		takeNext(context);
		return kExtendedPrefix;
	}
	if (IsDBCSLeadByteEx(codePage, static_cast<BYTE>(first)))
		takeNext(context);
	return first;
}

// _getch needs no console mode of ours: it neither echoes nor waits for a
// line, so there is nothing to set up or give back.
void BeginKeyWait()
{
}

void EndKeyWait()
{
}

bool KeysComeFromConsole()
{
	HANDLE input = StandardInput();
	return !HasNoInput(input) && KindOfInput(input) == InputKind::kConsole;
}

int PollKeyboard()
{
	HANDLE input = StandardInput();
	if (HasNoInput(input))
		return kInputEnded;
	switch (KindOfInput(input)) {
	case InputKind::kConsole:
		return PollConsole();
	case InputKind::kPipe:
		return PollPipe(input);
	default:
		return ReadInputByte(input);
	}
}

void PauseForInput(int milliseconds)
{
	if (milliseconds <= 0)
		return;
	HANDLE input = StandardInput();
	if (!HasNoInput(input) && KindOfInput(input) == InputKind::kConsole)
		PauseOnConsole(input, static_cast<DWORD>(milliseconds));
	else
		Sleep(static_cast<DWORD>(milliseconds));
}
