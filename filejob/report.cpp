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

// A quiet run's job: its report is held to its end, and shown then only
// when something other than routine lines was said.
bool gQuiet = false;
bool gInJob = false;
bool gJobSaidMore = false;

void WriteHeld()
{
	if (gHeldLength > 0)
		WriteConsoleBytes(gHeld, gHeldLength);
	gHeldLength = 0;
}

void Write(const char* text, std::size_t length)
{
	bool holding = gHolding || (gQuiet && gInJob);
	if (holding && length <= sizeof gHeld - gHeldLength) {
		std::memcpy(gHeld + gHeldLength, text, length);
		gHeldLength += length;
		return;
	}
	// Too much to hold: what is held goes first, to keep the order, and
	// a report shown in part is shown whole.
	gJobSaidMore = gJobSaidMore || gInJob;
	WriteHeld();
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
	if (!(gQuiet && gInJob))
		WriteHeld();
}

void SetQuietReports(bool quiet)
{
	gQuiet = quiet;
}

void BeginJobReport()
{
	gInJob = true;
	gJobSaidMore = false;
}

void EndJobReport(bool failed)
{
	gInJob = false;
	if (!gQuiet || failed || gJobSaidMore)
		WriteHeld();
	gHeldLength = 0;
}

void ReportBytes(const char* bytes, std::size_t size)
{
	gJobSaidMore = gJobSaidMore || gInJob;
	WriteHeld();
	WriteOutputAsIs(bytes, size);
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

namespace {

void Format(bool routine, const char* format, std::va_list arguments)
{
	if (gQuiet && routine && !gInJob)
		return;
	if (!routine)
		gJobSaidMore = gJobSaidMore || gInJob;
	// Most reports are a line with a path or two; a longer one is formatted
	// on the heap rather than cut short.
	char text[1024];
	std::va_list again;
	va_copy(again, arguments);
	int length = std::vsnprintf(text, sizeof text, format, arguments);
	if (length >= 0 && static_cast<std::size_t>(length) < sizeof text) {
		Write(text, static_cast<std::size_t>(length));
	} else if (length >= 0) {
		char* longer = static_cast<char*>(std::malloc(static_cast<std::size_t>(length) + 1));
		if (longer == nullptr) {
			Write(text, sizeof text - 1);
		} else {
			std::vsnprintf(longer, static_cast<std::size_t>(length) + 1, format, again);
			Write(longer, static_cast<std::size_t>(length));
			std::free(longer);
		}
	}
	va_end(again);
}

}  // namespace

void Report(const char* format, ...)
{
	std::va_list arguments;
	va_start(arguments, format);
	Format(false, format, arguments);
	va_end(arguments);
}

void ReportRoutine(const char* format, ...)
{
	std::va_list arguments;
	va_start(arguments, format);
	Format(true, format, arguments);
	va_end(arguments);
}
