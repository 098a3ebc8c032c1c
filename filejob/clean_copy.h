// A cleaned copy's last steps, the same for a page done alone and for the
// pages of a group: the copy made durable, put in the page's place, and
// the lines that follow.
#ifndef QUELLMARK_FILEJOB_CLEAN_COPY_H
#define QUELLMARK_FILEJOB_CLEAN_COPY_H

#include "filejob/clean_replace.h"
#include "filejob/job_options.h"
#include "filejob/job_outcome.h"
#include "strip/strip_spans.h"

// Syncs the copy and closes it, with that close's result, while it stays
// held: 0, or the error.
int MakeCopyDurable(JobFiles* files);

// The copy, made durable with the result durable (MakeCopyDurable's),
// takes the page's place; the job's outcome.
JobOutcome PutCopyInPlace(const JobNames& names, JobFiles* files, const JobOptions& options,
    const StripStop& stop, int durable);

// Gives the copy what the page carries besides its bytes, with a line
// for each trait it could not keep.
void KeepPageTraits(const OpenedPage& page, FileHandle copy);

// Before the copy takes the page's place: traits the page was given while
// the copy waited go to the copy too.
void KeepTraitsChangedMeanwhile(OpenedPage* page, FileHandle copy);

// The line for each trait in lost (kTrait* bits) that the copy could not
// keep, with error.
void ReportLostTraits(int lost, int error);

// After the line scan: a page that may hold language spans of other forms
// is counted with the whole-tag scan as it now stands, and one line says
// how many remain; one that holds none but that the whole-tag scan of its
// source, still open, cleans otherwise counts as holding one.
JobOutcome CheckTagsLeft(const JobNames& names, const StripStop& stop, const JobOptions& options,
    const OpenedPage& source, JobOutcome outcome);

// The last line of a job that deleted what stood at its temporary name,
// which may have been a file of the user's own.
void ReportLeftover(const JobNames& names, const JobFiles& files);

// Closes what a job still holds.
void CloseJobFiles(JobFiles* files);

#endif
