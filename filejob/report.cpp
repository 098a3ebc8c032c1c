#include "filejob/report.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <deque>
#include <string>

#include "platform/files.h"
#include "platform/output.h"

namespace {

// A job's report after its "FILE" line: a few lines with names.
char gHeld[4096];
std::size_t gHeldLength = 0;
bool gHolding = false;

// A quiet run's job: its report is held to its end, and shown then only
// when something other than routine lines was said.
bool gQuiet = false;
bool gInJob = false;

bool gEndingHeld = false;  // until the job's report is out

void ReleaseEndingAtReportEnd()
{
	if (!gEndingHeld)
		return;
	gEndingHeld = false;
	ReleaseEndingSignals();
}
bool gJobSaidMore = false;

// The output from the first report set aside on, in order: each report set
// aside, and what was written between them.
struct AsideText {
	std::string text;
	bool waiting;   // a report set aside whose job is not done
	bool shown;     // once done: shown, or left out by a quiet run
	bool saidMore;  // its job said more than routine lines
};
std::deque<AsideText> gAside;
AsideText* gResumed = nullptr;

// What a job in progress had when a report set aside was taken up again.
struct JobState {
	bool holding;
	bool inJob;
	bool saidMore;
};
JobState gPaused = {};

bool IsShown(JobEnd end)
{
	return !gQuiet || end == kJobWentWrong || gJobSaidMore;
}

void Emit(const char* text, std::size_t length)
{
	if (gAside.empty()) {
		WriteConsoleBytes(text, length);
		return;
	}
	if (gAside.back().waiting)
		gAside.push_back(AsideText{std::string(), false, true, false});
	gAside.back().text.append(text, length);
}

// What is done goes out with one output call, as a page's report does.
void EmitReady()
{
	std::string ready;
	while (!gAside.empty() && !gAside.front().waiting) {
		if (gAside.front().shown)
			ready += gAside.front().text;
		gAside.pop_front();
	}
	if (!ready.empty())
		WriteConsoleBytes(ready.data(), ready.size());
}

void WriteHeld()
{
	if (gHeldLength > 0)
		Emit(gHeld, gHeldLength);
	gHeldLength = 0;
}

void Write(const char* text, std::size_t length)
{
	if (gResumed != nullptr) {
		gResumed->text.append(text, length);
		return;
	}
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
	Emit(text, length);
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

void EndJobReport(JobEnd end)
{
	gInJob = false;
	if (IsShown(end))
		WriteHeld();
	gHeldLength = 0;
	ReleaseEndingAtReportEnd();
}

void HoldEndingSignalsToReportEnd()
{
	if (gEndingHeld)
		return;
	HoldEndingSignals();
	gEndingHeld = true;
}

void SetJobReportAside()
{
	gAside.push_back(AsideText{std::string(gHeld, gHeldLength), true, false, gJobSaidMore});
	gHeldLength = 0;
	gHolding = false;
	gInJob = false;
}

// Another job may be under way, its report held: that stays as it is.
void ResumeReportSetAside()
{
	for (AsideText& aside : gAside) {
		if (!aside.waiting)
			continue;
		gPaused = JobState{gHolding, gInJob, gJobSaidMore};
		gResumed = &aside;
		gInJob = true;
		gJobSaidMore = aside.saidMore;
		return;
	}
}

void EndReportSetAside(JobEnd end)
{
	if (gResumed == nullptr) {
		ReleaseEndingAtReportEnd();
		return;
	}
	gResumed->waiting = false;
	gResumed->shown = IsShown(end);
	gResumed = nullptr;
	gHolding = gPaused.holding;
	gInJob = gPaused.inJob;
	gJobSaidMore = gPaused.saidMore;
	EmitReady();
	ReleaseEndingAtReportEnd();
}

void EndReportsSetAsideWith(const char* const* lines, std::size_t count)
{
	std::size_t n = 0;
	for (const AsideText& aside : gAside) {
		const char* line = "";
		if (aside.waiting && n < count)
			line = lines[n++];
		bool shown = aside.waiting ? !gQuiet || aside.saidMore || line[0] != '\0' : aside.shown;
		if (!shown)
			continue;
		WriteConsoleBytes(aside.text.data(), aside.text.size());
		WriteConsoleBytes(line, std::strlen(line));
	}
	gAside.clear();
	// A line left over is the job's whose copy joined its group but whose
	// report memory ran out before it was set aside: it ends the report
	// still held.
	if (n < count) {
		std::size_t length = std::strlen(lines[n]);
		if (length <= sizeof gHeld - gHeldLength) {
			std::memcpy(gHeld + gHeldLength, lines[n], length);
			gHeldLength += length;
		}
	}
	gResumed = nullptr;
	gHolding = gPaused.holding;
	gInJob = gPaused.inJob;
	gJobSaidMore = gPaused.saidMore;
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
