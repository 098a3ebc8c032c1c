// Everything the program prints goes through here: one formatted text, one
// output call, on the console before the program goes on.
#ifndef QUELLMARK_FILEJOB_REPORT_H
#define QUELLMARK_FILEJOB_REPORT_H

#include <cstddef>

#include "platform/files.h"

#if defined(__GNUC__)
#define QUELLMARK_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#else
#define QUELLMARK_PRINTF_FORMAT(f, a)
#endif

// Formats as printf does and writes the result with one output call.
void Report(const char* format, ...) QUELLMARK_PRINTF_FORMAT(1, 2);

// A line that only says all went well: a quiet run leaves it out.
void ReportRoutine(const char* format, ...) QUELLMARK_PRINTF_FORMAT(1, 2);

// Bytes as they stand, '%' and zero bytes included, with no line end
// changed: the page's own lines in a diff.
void ReportBytes(const char* bytes, std::size_t size);

// How a job went, as a quiet run tells what to show.
enum JobEnd {
	kJobWentWell,
	kJobWentWrong,
};

// A quiet run shows only what went wrong: routine lines outside a job are
// left out, and a job's report, held from BeginJobReport on, is shown at
// EndJobReport only when the job went wrong or said more than routine
// lines; never when the run takes the page up again, whose report then
// says how the page ended.
void SetQuietReports(bool quiet);
void BeginJobReport();
void EndJobReport(JobEnd end);

// The ending signals wait from here until the job's report has been
// written (EndJobReport, EndReportSetAside): a run ended meanwhile says
// first what became of the page whose names it was changing.
void HoldEndingSignalsToReportEnd();

// Between these two calls reports are gathered and then written with one
// output call: the rest of a job's report once the job is done.
void HoldReports();
void ReleaseReports();

// A job whose cleaned copy waits to take its page's place with others:
// its report so far is set aside at its place in the output, and all
// that is written after it waits behind it, in order.
void SetJobReportAside();
// The oldest report set aside takes the rest of its job's lines, until
// EndReportSetAside: then it is shown, or left out as EndJobReport says,
// and with it what waited behind it up to the next report set aside.
void ResumeReportSetAside();
void EndReportSetAside(JobEnd end);

// Where the run stops short for want of memory: every report set aside
// goes out as it stands, in order, the n-th one whose job is not done
// followed by lines[n]; a line more ends the report still held, whose
// job's copy joined a group before the report could be set aside.
// Nothing is allocated.
void EndReportsSetAsideWith(const char* const* lines, std::size_t count);

// Where a name's control bytes are escaped: on a console only, so that a
// job's own lines keep a name's bytes for a script; or always, for the
// lines a script reads as one line each (the summary).
enum NameEscape { kEscapeOnConsole, kEscapeAlways };

// The name as a report shows it: where escape says, control bytes (0x00
// to 0x1F and 0x7F) as \xHH, so that a name cannot move the cursor or pass
// for a report line; elsewhere, and bytes of 0x80 and above, as they are.
// Uses buffer (size bytes) where it must, cutting a name too long for it.
const char* ShownName(const char* name, char* buffer, std::size_t size,
    NameEscape escape = kEscapeOnConsole);

// Room for any name a run reports, shown with every byte escaped: at least
// every name that fits a path buffer.
constexpr std::size_t kShownNameSize = 4 * (kSystemPathSize > 1024 ? kSystemPathSize : 1024) + 4;

#endif
