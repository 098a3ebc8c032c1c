// How a job cleans its page, and what it leaves for a later step of the
// run: given to the job, and to the steps that finish its copy.
#ifndef QUELLMARK_FILEJOB_JOB_OPTIONS_H
#define QUELLMARK_FILEJOB_JOB_OPTIONS_H

#include <cstdint>

#include "filejob/page_at_hand.h"
#include "filejob/system_line_ends.h"
#include "platform/files.h"
#include "strip/line_ends.h"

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

#endif
