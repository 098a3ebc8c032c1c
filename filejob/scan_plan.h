// The scans a page takes, for every verb. A run cleans each page with the
// line scan and offers the whole-tag scan for the pages that need it:
// those it stopped at inside a tag, and those it left language tags in
// that the whole-tag scan removes. --all, and --yes, which takes the
// offer before it is made, clean with the whole-tag scan alone: where the
// line scan cleans a page whole the two give the same bytes and count. A
// check shows what a run with --yes leaves, and which scan it took for it.
#ifndef QUELLMARK_FILEJOB_SCAN_PLAN_H
#define QUELLMARK_FILEJOB_SCAN_PLAN_H

#include <cstdint>

#include "filejob/job_outcome.h"
#include "platform/files.h"

// True when a run cleans with the whole-tag scan alone: all (--all), or
// unasked (--yes) when the run cleans; a check shows the line scan's part.
bool ScansWholeTagsAlone(bool all, bool unasked);

// True when a page the line scan ended with result, leaving left language
// tags that the whole-tag scan removes, needs the whole-tag scan.
bool NeedsWholeTagScan(int lineScanResult, std::int64_t left);

// The same, told by the outcome of the line scan's job.
bool NeedsWholeTagScan(JobOutcome outcome);

// What the whole-tag scan that follows a job reads: the page's original,
// where backup (the backup the job made or kept, or "") still may stand
// for it and, cleaned, gives the page as it now stands, with the page's
// stamp then in *checked; else the page as it stands (nullptr).
const char* WholeTagScanSource(const char* page, const char* backup, FileStamp* checked);

#endif
