// What became of one path, in every verb: the exit status and the run's
// summary are made from it.
#ifndef QUELLMARK_FILEJOB_JOB_OUTCOME_H
#define QUELLMARK_FILEJOB_JOB_OUTCOME_H

#include "filejob/report.h"

enum JobOutcome {
	kJobNotHtml,         // not a .htm or .html name: skipped, no failure
	kJobCleaned,         // tags removed, the cleaned copy in the page's place
	kJobNothingToClean,  // no language tag: the page untouched
	kJobOpenFailed,      // "Could not open file."
	kJobTagUnended,      // "Error -1": a tag to remove does not end in its piece
	                     // (whole tags: a tag, comment or value never ends)
	kJobRunFailed,       // "Error N": reading, writing or memory failed
	kJobPathTooLong,     // the path or a name derived from it does not fit
	kJobNotReplaced,     // cleaned, but the copy could not take the page's place
	kJobBusy,            // another run is cleaning it (or its namesake): untouched
	kJobSpecialFile,     // a pipe, a device or a socket: untouched
	kJobSameFile,        // the page is the file at its .tmp or .bak name: untouched
	kJobTagsLeft,        // cleaned or clean by the line rule, yet language tags remain
	kJobUtf16,           // saved as UTF-16: no scan reads it, the page untouched
	kJobPending,         // cleaned, the copy waiting for its group (see clean_group.h)
	// Outcomes of --restore only (see IsRestoreFailure):
	kJobRestored,        // the backup holding its original put back in its place
	kJobNoBackup,        // no backup under any of its backup names
	kJobNotOriginal,     // a backup that, cleaned, does not give the page: untouched
};

// True for the outcomes in which a page that should be cleaned was not.
bool IsJobFailure(JobOutcome outcome);

// How a job with outcome went, for the report (see report.h).
JobEnd EndOfJob(JobOutcome outcome);

#endif
