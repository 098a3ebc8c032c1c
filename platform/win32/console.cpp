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
#include <string>

#include "platform/console.h"
#include "platform/output.h"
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

// The code point of the UTF-8 sequence at text (of length bytes), its
// length in *size; a byte that begins no sequence is its own, as 0x110000
// plus the byte, so that it is shown and never dropped.
unsigned long DecodeUtf8(const unsigned char* text, std::size_t length, std::size_t* size)
{
	unsigned char lead = text[0];
	std::size_t count = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
	unsigned long c = count == 1 ? lead : lead & (0x7F >> count);
	for (std::size_t i = 1; i < count; ++i) {
		if (i >= length || (text[i] & 0xC0) != 0x80) {
			count = 0;
			break;
		}
		c = (c << 6) | (text[i] & 0x3F);
	}
	if (c > 0x10FFFF)
		count = 0;
	*size = count == 0 ? 1 : count;
	return count == 0 ? 0x110000 + lead : c;
}

// The bytes of one character in the system's code page, exactly; false
// when it has none (no best fit, no default character).
bool InSystemCodePage(unsigned long c, std::string* bytes)
{
	wchar_t wide[2];
	int units = 1;
	if (c >= 0x10000) {
		wide[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
		wide[1] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
		units = 2;
	} else {
		wide[0] = static_cast<wchar_t>(c);
	}
	char out[8];
	BOOL usedDefault = FALSE;
	int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, units, out, sizeof out,
	    nullptr, &usedDefault);
	if (size <= 0 || usedDefault)
		return false;
	bytes->append(out, static_cast<std::size_t>(size));
	return true;
}

// A report of a name the code page cannot hold, for a file or a pipe: a
// saved log is in one encoding, so each character the system's code page
// holds is its bytes there, and every other one is written <U+XXXX>.
// Windows allows no '<' or '>' in a name, so the form is never part of one.
std::string AsSystemCodePage(const char* utf8, std::size_t size)
{
	const unsigned char* text = reinterpret_cast<const unsigned char*>(utf8);
	std::string bytes;
	for (std::size_t at = 0; at < size;) {
		std::size_t length = 0;
		unsigned long c = DecodeUtf8(text + at, size - at, &length);
		at += length;
		if (c >= 0x110000) {
			char escaped[12];
			std::snprintf(escaped, sizeof escaped, "<0x%02lX>", c - 0x110000);
			bytes += escaped;
		} else if (!InSystemCodePage(c, &bytes)) {
			char escaped[16];
			std::snprintf(escaped, sizeof escaped, "<U+%04lX>", c);
			bytes += escaped;
		}
	}
	return bytes;
}

// A console is written to directly, past the runtime: some runtimes pass
// console output through their own locale's conversion, which would
// change the bytes. A console of the text's own code page takes the bytes
// as they stand; any other gets characters. A pipe or a file gets the
// bytes as they stand, with the runtime's CR LF line ends; a UTF-8 text
// there is written in the system's code page (AsSystemCodePage).
bool WriteToConsole(HANDLE console, const char* bytes, std::size_t size, UINT codePage)
{
	if (GetConsoleOutputCP() == codePage) {
		DWORD count = 0;
		return WriteConsoleA(console, bytes, static_cast<DWORD>(size), &count, nullptr) != 0;
	}
	return WriteConverted(console, bytes, static_cast<int>(size), codePage);
}

bool gShowOnKeyConsole = false;

// The console window the keys are typed in, where standard output goes to
// a file or a pipe; null where there is none.
HANDLE KeyConsole()
{
	static HANDLE console = nullptr;
	static bool looked = false;
	if (!looked) {
		looked = true;
		if (ConsoleOutput() == nullptr && KeysComeFromConsole()) {
			HANDLE opened = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
			    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
			console = opened == INVALID_HANDLE_VALUE ? nullptr : opened;
		}
	}
	return console;
}

void WriteText(const char* bytes, std::size_t size, UINT codePage)
{
	if (size == 0)
		return;
	std::fflush(stdout);  // whatever the runtime still holds goes first
	HANDLE console = ConsoleOutput();
	if (console == nullptr && gShowOnKeyConsole && KeyConsole() != nullptr)
		WriteToConsole(KeyConsole(), bytes, size, codePage);
	if (console != nullptr && WriteToConsole(console, bytes, size, codePage))
		return;
	if (codePage == CP_UTF8 && console == nullptr) {
		std::string log = AsSystemCodePage(bytes, size);
		WriteStandardOutput(log.data(), log.size());
		return;
	}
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

void ShowOnKeyConsole(bool on)
{
	gShowOnKeyConsole = on;
}

// A name the code page cannot hold is written to a file or a pipe as the
// reports write it there. The second byte of a character may be 0x5C.
const char* DiffHeaderName(const char* name, char* buffer, std::size_t size)
{
	bool utf8 = CodePageOfPaths() == CP_UTF8;
	bool toLog = ConsoleOutput() == nullptr;
	std::string text = utf8 && toLog ? AsSystemCodePage(name, std::strlen(name)) : std::string(name);
	UINT codePage = utf8 && !toLog ? CP_UTF8 : GetACP();
	for (std::size_t i = 0; i < text.size(); ++i) {
		unsigned char byte = static_cast<unsigned char>(text[i]);
		if (codePage != CP_UTF8 && IsDBCSLeadByteEx(codePage, byte))
			++i;
		else if (byte == '\\')
			text[i] = '/';
	}
	std::snprintf(buffer, size, "%s", text.c_str());
	return buffer;
}

void WriteShiftJisText(const char* text)
{
	WriteText(text, std::strlen(text), kShiftJis);
}

// LOCALE_ILANGUAGE gives the language as four hex digits; Japanese is "0411".
bool IsJapaneseLocale()
{
	char answer[16];
	if (GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_ILANGUAGE, answer, sizeof answer) == 0)
		return false;
	return std::strncmp(answer, "0411", 4) == 0;
}
