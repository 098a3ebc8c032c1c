// What a run with --yes would do to one page, found without writing
// anything: the page is only read, and each scan writes into memory or
// only counts. For --check one line per page that would change; for
// --diff that line and the unified diff of the page against the copy the
// run would write.
#ifndef QUELLMARK_FILEJOB_CHECK_JOB_H
#define QUELLMARK_FILEJOB_CHECK_JOB_H

#include <cstdint>
#include <vector>

#include "filejob/system_line_ends.h"
#include "filejob/job_outcome.h"
#include "platform/files.h"

struct PreviewRun {
	bool wholeTags = false;  // --all: the whole-tag scan alone
	bool diff = false;       // print the diff of each page that would change
	LineEnds lineEnds = SystemLineEnds();  // as the run would write them
	std::int64_t tags = 0;   // language tags the pages of the run would lose
	// The pages found to change: reached again (named twice, or through a
	// link), the run finds each clean by then.
	std::vector<FileId> changed;
};

// The outcome the run would have: kJobCleaned for a page that would
// change, kJobNothingToClean, or the failure it would meet. opened, when
// not null, is the page OpenPage has opened already; it is closed here.
JobOutcome PreviewHtmlFile(const char* path, const OpenedPage* opened, PreviewRun* run);

#endif
