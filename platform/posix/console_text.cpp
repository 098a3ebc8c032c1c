// Console output. Shift-JIS texts go out in the locale's character set,
// to a terminal, a pipe or a file alike: a log saved with tee reads as the
// terminal did.
#include <clocale>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/output.h"
#include "platform/posix/locale.h"

namespace {

// The character set of the locale that the variables choose, when it is
// installed. The program's own locale is given back as it was.
bool FindInstalledCodeset(char* buffer, std::size_t size)
{
	const char* current = std::setlocale(LC_CTYPE, nullptr);
	char previous[64];
	if (current == nullptr || std::snprintf(previous, sizeof previous, "%s", current) >=
	        static_cast<int>(sizeof previous))
		return false;
	bool found = false;
	if (std::setlocale(LC_CTYPE, "") != nullptr) {
		const char* codeset = nl_langinfo(CODESET);
		// The plain C locale says nothing about the reader's character set.
		found = codeset != nullptr && codeset[0] != '\0' &&
		    std::strcmp(codeset, "ANSI_X3.4-1968") != 0 &&
		    std::snprintf(buffer, size, "%s", codeset) < static_cast<int>(size);
	}
	std::setlocale(LC_CTYPE, previous);
	return found;
}

// The locale's character set: the installed locale's own, as the C
// library would use it, else the one the locale variables name (a locale
// need not be installed for its name to say it), else the usual one.
void FindOutputCodeset(char* buffer, std::size_t size)
{
	if (FindInstalledCodeset(buffer, size) || FindLocaleCodeset(buffer, size))
		return;
	std::snprintf(buffer, size, "%s", "UTF-8");
}

// Converts text to codeset; false when it cannot be done in full.
bool ConvertShiftJis(const char* text, const char* codeset, char* out, std::size_t size,
    std::size_t* length)
{
	// SHIFT_JIS first: it decodes 0x81 0x60 as the wave dash the texts mean.
	iconv_t converter = iconv_open(codeset, "SHIFT_JIS");
	if (converter == reinterpret_cast<iconv_t>(-1))
		converter = iconv_open(codeset, "CP932");
	if (converter == reinterpret_cast<iconv_t>(-1))
		return false;
	char* in = const_cast<char*>(text);
	std::size_t inLeft = std::strlen(text);
	char* at = out;
	std::size_t outLeft = size;
	bool done = iconv(converter, &in, &inLeft, &at, &outLeft) != static_cast<std::size_t>(-1) &&
	    iconv(converter, nullptr, nullptr, &at, &outLeft) != static_cast<std::size_t>(-1);
	iconv_close(converter);
	*length = size - outLeft;
	return done && inLeft == 0;
}

bool gShowOnKeyConsole = false;

// The terminal the keys come from, opened once, where standard output is
// not a terminal; -1 where there is none to show anything on.
int KeyConsole()
{
	static const int terminal = isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) == 0 ?
	    open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC) : -1;
	return terminal;
}

// The log is what counts; a terminal that takes nothing loses a copy only.
void WriteKeyConsole(const char* bytes, std::size_t size)
{
	int terminal = KeyConsole();
	while (terminal >= 0 && size > 0) {
		ssize_t written = write(terminal, bytes, size);
		if (written <= 0)
			return;
		bytes += written;
		size -= static_cast<std::size_t>(written);
	}
}

}  // namespace

// A terminal here shows the bytes the program was given: names are bytes
// on POSIX, and the reports' own texts are ASCII.
void WriteConsoleBytes(const char* bytes, std::size_t size)
{
	WriteStandardOutput(bytes, size);
	if (gShowOnKeyConsole)
		WriteKeyConsole(bytes, size);
}

void ShowOnKeyConsole(bool on)
{
	gShowOnKeyConsole = on;
}

// A backslash is a byte of a name here, not a separator.
const char* DiffHeaderName(const char* name, char*, std::size_t)
{
	return name;
}

void WriteOutputAsIs(const char* bytes, std::size_t size)
{
	WriteStandardOutput(bytes, size);
}

bool IsConsoleOutput()
{
	static const bool console = isatty(STDOUT_FILENO) != 0;
	return console;
}

void WriteShiftJisText(const char* text)
{
	char codeset[64];
	FindOutputCodeset(codeset, sizeof codeset);
	char converted[1024];
	std::size_t length = 0;
	if (!IsShiftJisName(codeset) &&
	    ConvertShiftJis(text, codeset, converted, sizeof converted, &length)) {
		WriteConsoleBytes(converted, length);
		return;
	}
	WriteConsoleBytes(text, std::strlen(text));
}
