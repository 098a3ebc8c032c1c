// Undoing a run: a page whose backup holds its original gets that backup
// back in its place, in one rename, with the backup's owner, mode and
// attributes; the cleaned page goes, since cleaning the backup again
// gives it. A backup that does not give the page as it now stands when
// cleaned (the page was edited since, or the backup is another page's)
// is never put back.
#ifndef QUELLMARK_FILEJOB_RESTORE_JOB_H
#define QUELLMARK_FILEJOB_RESTORE_JOB_H

#include "filejob/job_outcome.h"
#include "platform/files.h"

struct RestoreRun {
	bool checkOnly = false;  // --check: say what would be restored, write nothing
};

// kJobRestored (in a check: would be), kJobNoBackup, kJobNotOriginal, or
// the failure met: kJobOpenFailed, kJobPathTooLong, kJobSpecialFile,
// kJobSameFile, kJobNotReplaced; kJobNotHtml for a name that is no page.
// opened, when not null, is the page OpenPage has opened already; it is
// closed here.
JobOutcome RestoreHtmlFile(const char* path, const OpenedPage* opened, const RestoreRun& run);

// A backup met in a walk whose page is gone (no page whose backup it can
// be stands beside it) gets a line: nothing would put it back otherwise.
void ReportBackupWithoutPage(const char* path);

// True for the outcomes of RestoreHtmlFile in which a page that has a
// backup was left as it is.
bool IsRestoreFailure(JobOutcome outcome);

#endif
