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

// A console that does not show code page 932 gets the text as characters.
// The bytes are never touched on their way to a pipe or a file.
bool WriteAsCharacters(const char* text)
{
	HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
	DWORD mode = 0;
	if (output == nullptr || output == INVALID_HANDLE_VALUE || !GetConsoleMode(output, &mode))
		return false;
	if (GetConsoleOutputCP() == kShiftJis)
		return false;
	wchar_t wide[kWideTextSize];
	int length = MultiByteToWideChar(kShiftJis, 0, text, -1, wide, kWideTextSize);
	if (length <= 1)
		return false;
	DWORD written = 0;
	return WriteConsoleW(output, wide, static_cast<DWORD>(length - 1), &written, nullptr) != 0;
}

}  // namespace

void WriteConsoleBytes(const char* bytes, std::size_t size)
{
	std::fwrite(bytes, 1, size, stdout);
	std::fflush(stdout);
}

void WriteShiftJisText(const char* text)
{
	// Whatever the runtime still holds goes first, to keep the order.
	std::fflush(stdout);
	if (!WriteAsCharacters(text))
		WriteConsoleBytes(text, std::strlen(text));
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
