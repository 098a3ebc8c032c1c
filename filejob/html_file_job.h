// Everything done to clean one page at hand (see page_at_hand.h): the
// cleaning run, the report on the console, and putting the cleaned copy in
// the file's place.
#ifndef QUELLMARK_FILEJOB_HTML_FILE_JOB_H
#define QUELLMARK_FILEJOB_HTML_FILE_JOB_H

#include <cstddef>
#include <cstdint>

#include "filejob/job_outcome.h"
#include "filejob/page_at_hand.h"
#include "filejob/system_line_ends.h"
#include "filejob/report.h"
#include "platform/platform.h"
#include "strip/line_ends.h"

// True for the outcomes in which a page that should be cleaned was not.
bool IsJobFailure(JobOutcome outcome);

// What a job leaves for a later step of the run.
struct JobTrail {
	char backup[kPathBytesSize] = "";  // the page's original: the backup made or kept
	std::int64_t removed = 0;  // the tags removed from the page's copy, for the summary
};

// How a job cleans its page.
struct JobOptions {
	bool wholeTags = false;   // the whole-tag scan in place of the line scan
	// The page's original, a backup this run made or kept: the scan reads
	// it in place of the page, and it stays as it is.
	const char* original = nullptr;
	// With original: the page as it stood when the original was checked;
	// a page saved since is left as it is.
	const FileStamp* checkedPage = nullptr;
	JobTrail* trail = nullptr;  // filled in when given
	LineEnds lineEnds = SystemLineEnds();  // --crlf or --keep-line-ends, else the system's
};

// How a job with outcome went, for the report (see report.h).
JobEnd EndOfJob(JobOutcome outcome);

JobOutcome ProcessHtmlFile(const char* path, const JobOptions& options = JobOptions{});

// ProcessHtmlFile for the page at path that OpenPage has opened already,
// as a caller that must know what a path names learns from the open: the
// job takes the page over and closes it.
JobOutcome ProcessOpenedHtmlFile(const char* path, const OpenedPage& page,
    const JobOptions& options = JobOptions{});

#endif
