// Cleaning one page: the page taken up (see page_at_hand.h), the cleaning
// run, the report on the console, and the cleaned copy put in the file's
// place.
#ifndef QUELLMARK_FILEJOB_CLEAN_JOB_H
#define QUELLMARK_FILEJOB_CLEAN_JOB_H

#include "filejob/job_options.h"
#include "filejob/job_outcome.h"
#include "platform/files.h"

JobOutcome ProcessHtmlFile(const char* path, const JobOptions& options = JobOptions{});

// ProcessHtmlFile for the page at path that OpenPage has opened already,
// as a caller that must know what a path names learns from the open: the
// job takes the page over and closes it.
JobOutcome ProcessOpenedHtmlFile(const char* path, const OpenedPage& page,
    const JobOptions& options = JobOptions{});

#endif
