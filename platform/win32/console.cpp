// The console on Windows: one writer for everything the program prints,
// and the locale.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/win32/wide_text.h"

namespace {

constexpr UINT kShiftJis = 932;

// Most texts are a line; a longer one is converted on the heap.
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

bool WriteAsCharacters(HANDLE console, const wchar_t* wide, int length)
{
	DWORD written = 0;
	return WriteConsoleW(console, wide, static_cast<DWORD>(length), &written, nullptr) != 0;
}

// A console that shows another code page than the text's gets it as
// characters. Bytes that are no character of the text's code page show as
// the system's replacement rather than vanish.
bool WriteConverted(HANDLE console, const char* bytes, int size, UINT codePage)
{
	wchar_t fixed[kWideTextSize];
	int length = MultiByteToWideChar(codePage, 0, bytes, size, nullptr, 0);
	if (length <= 0)
		return false;
	wchar_t* wide = length <= kWideTextSize ?
	    fixed : static_cast<wchar_t*>(std::malloc(sizeof(wchar_t) * length));
	if (wide == nullptr)
		return false;
	MultiByteToWideChar(codePage, 0, bytes, size, wide, length);
	bool written = WriteAsCharacters(console, wide, length);
	if (wide != fixed)
		std::free(wide);
	return written;
}

// A console is written to directly, past the runtime: some runtimes pass
// console output through their own locale's conversion, which would
// change the bytes. A console of the text's own code page takes the bytes
// as they stand; any other gets characters. A pipe or a file gets the
// bytes as they stand, with the runtime's CR LF line ends.
void WriteText(const char* bytes, std::size_t size, UINT codePage)
{
	if (size == 0)
		return;
	std::fflush(stdout);  // whatever the runtime still holds goes first
	HANDLE console = ConsoleOutput();
	bool written = false;
	if (console != nullptr && GetConsoleOutputCP() == codePage) {
		DWORD count = 0;
		written = WriteConsoleA(console, bytes, static_cast<DWORD>(size), &count, nullptr) != 0;
	} else if (console != nullptr) {
		written = WriteConverted(console, bytes, static_cast<int>(size), codePage);
	}
	if (!written)
		WriteStandardOutput(bytes, size);
}

// The code page number of the system's texts (GetACP), or UTF-8's for the
// texts of a name the code page cannot hold.
UINT CodePageOfTexts()
{
	return CodePageOfPaths() == CP_UTF8 ? CP_UTF8 : GetACP();
}

}  // namespace

bool IsConsoleOutput()
{
	static const bool console = ConsoleOutput() != nullptr;
	return console;
}

void WriteConsoleBytes(const char* bytes, std::size_t size)
{
	WriteText(bytes, size, CodePageOfTexts());
}

// The runtime's text mode would write each LF as CR LF, and a page's
// CR LF as CR CR LF: for these bytes the output is binary for the while.
void WriteOutputAsIs(const char* bytes, std::size_t size)
{
	if (ConsoleOutput() != nullptr) {
		WriteConsoleBytes(bytes, size);
		return;
	}
	std::fflush(stdout);
	int mode = _setmode(_fileno(stdout), _O_BINARY);
	WriteStandardOutput(bytes, size);
	if (mode != -1)
		_setmode(_fileno(stdout), mode);
}

void WriteShiftJisText(const char* text)
{
	WriteText(text, std::strlen(text), kShiftJis);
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
