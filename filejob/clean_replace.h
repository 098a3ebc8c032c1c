// Putting a page's cleaned copy in its place: the checks that the names
// beside the page still are the job's own files, the swap or the two
// renames, and the backup that keeps the previous content.
#ifndef QUELLMARK_FILEJOB_CLEAN_REPLACE_H
#define QUELLMARK_FILEJOB_CLEAN_REPLACE_H

#include "filejob/job_options.h"
#include "filejob/page_at_hand.h"
#include "platform/files.h"

// The files a job holds open: the page from its open to the end, the
// temporary file (and so its lock) from its creation to the last rename,
// and the page's original when the scan reads that instead.
struct JobFiles {
	OpenedPage page;
	FileHandle temporary;
	FileId temporaryId;
	TemporaryLeftover leftover;  // what stood at the temporary name
	OpenedPage original;
};

// Puts the cleaned copy in the file's place, keeping the previous content
// as the backup, or a backup that holds the page's original. Whatever
// fails, the previous content stays under the file's name or a backup
// name, or a kept backup gives it, and the report says where. canSwap:
// the page is held so that the two names may swap in one step. The
// ending signals are held (until the report's end) by the caller, so that
// both steps are done and reported whatever ends the run.
bool ReplaceWithCleanedCopy(const JobNames& names, const JobFiles& files, const JobOptions& options,
    bool canSwap);

// Deletes the job's temporary file; only a failure is reported.
void DropTemporary(const JobNames& names);

// The page was saved anew after the job opened it, or after its original
// was checked: it stays as it is now, and the job's copy goes.
void ReportChangedMeanwhile(const JobNames& names);

#endif
