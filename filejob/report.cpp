#include "filejob/report.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace {

// A job's report after its "FILE" line: a few lines with names.
char gHeld[4096];
std::size_t gHeldLength = 0;
bool gHolding = false;

void Write(const char* text, std::size_t length)
{
	if (gHolding && length <= sizeof gHeld - gHeldLength) {
		std::memcpy(gHeld + gHeldLength, text, length);
		gHeldLength += length;
		return;
	}
	// Too much to hold: what is held goes first, to keep the order.
	if (gHeldLength > 0)
		WriteConsoleBytes(gHeld, gHeldLength);
	gHeldLength = 0;
	WriteConsoleBytes(text, length);
}

}  // namespace

void HoldReports()
{
	gHolding = true;
}

void ReleaseReports()
{
	gHolding = false;
	if (gHeldLength > 0)
		WriteConsoleBytes(gHeld, gHeldLength);
	gHeldLength = 0;
}

const char* ShownName(const char* name, char* buffer, std::size_t size, NameEscape escape)
{
	static const char kDigits[] = "0123456789ABCDEF";
	if ((escape == kEscapeOnConsole && !IsConsoleOutput()) || size < 8)
		return name;
	std::size_t at = 0;
	for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p) {
		if (at + 5 > size - 4) {
			std::memcpy(buffer + at, "...", 3);
			at += 3;
			break;
		}
		if (*p < 0x20 || *p == 0x7F) {
			buffer[at++] = '\\';
			buffer[at++] = 'x';
			buffer[at++] = kDigits[*p >> 4];
			buffer[at++] = kDigits[*p & 15];
		} else {
			buffer[at++] = static_cast<char>(*p);
		}
	}
	buffer[at] = '\0';
	return buffer;
}

void Report(const char* format, ...)
{
	// Most reports are a line with a path or two; a longer one is formatted
	// on the heap rather than cut short.
	char text[1024];
	std::va_list arguments;
	va_start(arguments, format);
	int length = std::vsnprintf(text, sizeof text, format, arguments);
	va_end(arguments);
	if (length < 0)
		return;
	if (static_cast<std::size_t>(length) < sizeof text) {
		Write(text, static_cast<std::size_t>(length));
		return;
	}
	char* longer = static_cast<char*>(std::malloc(static_cast<std::size_t>(length) + 1));
	if (longer == nullptr) {
		Write(text, sizeof text - 1);
		return;
	}
	va_start(arguments, format);
	std::vsnprintf(longer, static_cast<std::size_t>(length) + 1, format, arguments);
	va_end(arguments);
	Write(longer, static_cast<std::size_t>(length));
	std::free(longer);
}
