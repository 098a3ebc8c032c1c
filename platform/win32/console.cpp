// The console on Windows: output through the runtime's standard output,
// Japanese texts carried to a console of any code page, and the locale.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

constexpr UINT kShiftJis = 932;

// The longest Japanese text the program shows, with room to spare.
constexpr int kWideTextSize = 1024;

// The standard output when it is a console, else null.
HANDLE ConsoleOutput()
{
	HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
	DWORD mode = 0;
	if (output == nullptr || output == INVALID_HANDLE_VALUE || !GetConsoleMode(output, &mode))
		return nullptr;
	return output;
}

// A console that does not show code page 932 gets the text as characters.
bool WriteAsCharacters(HANDLE console, const char* text)
{
	wchar_t wide[kWideTextSize];
	int length = MultiByteToWideChar(kShiftJis, MB_ERR_INVALID_CHARS, text, -1, wide,
	    kWideTextSize);
	if (length <= 1)
		return false;
	DWORD written = 0;
	return WriteConsoleW(console, wide, static_cast<DWORD>(length - 1), &written, nullptr) != 0;
}

}  // namespace

bool IsConsoleOutput()
{
	static const bool console = ConsoleOutput() != nullptr;
	return console;
}

// A console is written to directly, past the runtime: some runtimes pass
// console output through their own locale's conversion, which would
// change the bytes. A pipe or a file gets the bytes as they stand.
void WriteShiftJisText(const char* text)
{
	std::fflush(stdout);  // whatever the runtime still holds goes first
	std::size_t length = std::strlen(text);
	HANDLE console = ConsoleOutput();
	bool written = false;
	if (console != nullptr && GetConsoleOutputCP() == kShiftJis) {
		DWORD count = 0;
		written = WriteConsoleA(console, text, static_cast<DWORD>(length), &count, nullptr) != 0;
	} else if (console != nullptr) {
		written = WriteAsCharacters(console, text);
	}
	if (!written)
		WriteConsoleBytes(text, length);
}

bool QuerySystemLanguage(char* buffer, std::size_t size)
{
	char answer[MAX_PATH];
	if (GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_ILANGUAGE, answer, 256) == 0)
		return false;
	if (std::strlen(answer) >= size)
		return false;
	std::strcpy(buffer, answer);
	return true;
}
