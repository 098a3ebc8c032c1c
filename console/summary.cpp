/*
 * Turns a run's tally into counts, printed lists and an exit status, which the restore report
 * shares by passing its own test of failure. Pages that went well may survive only as numbers in
 * routine while the others have records, so totals add both and the lists of failures read the
 * records alone. Call these after EndGroupedCleaning, when no record still waits for its outcome.
 */
#include "console/summary.h"

#include "filejob/report.h"

namespace {

struct OutcomeName {
	JobOutcome outcome;
	const char* word;
};

// Scripts may grep these: a word once given stays.
const OutcomeName kOutcomeWords[] = {
	{kJobNotHtml, "not-html"},
	{kJobCleaned, "cleaned"},
	{kJobNothingToClean, "no-tag"},
	{kJobOpenFailed, "open-failed"},
	{kJobTagUnended, "unended-tag"},
	{kJobRunFailed, "error"},
	{kJobPathTooLong, "path-too-long"},
	{kJobNotReplaced, "not-replaced"},
	{kJobBusy, "busy"},
	{kJobSpecialFile, "not-a-file"},
	{kJobSameFile, "same-file"},
	{kJobTagsLeft, "tags-left"},
	{kJobUtf16, "utf-16"},
	{kJobRestored, "restored"},
	{kJobNoBackup, "no-backup"},
	{kJobNotOriginal, "not-original"},
};

// The tags removed from the pages that took their cleaned copies.
long long TagsRemoved(const RunTally& tally)
{
	// Starts with the pages whose records are gone. A record can still say kJobCleaned when a
	// retry with whole tags succeeded, so those are added too, and no page is in both.
	long long removed = tally.routineRemoved;
	for (const PageRecord& page : tally.pages) {
		if (page.outcome == kJobCleaned || IsPartlyCleaned(page))
			removed += page.removed;
	}
	return removed;
}

// A page changed that kept tags has its backup and is no failure to
// retry by hand as an untouched page is: it is named apart.
void ListRunFailures(const RunTally& tally)
{
	char shown[kShownNameSize];
	for (const PageRecord& page : tally.pages) {
		if (!IsJobFailure(page.outcome))
			continue;
		PathKindScope pathKind(page.kind);
		Report("%s (%s): %s\n", IsPartlyCleaned(page) ? "Partly cleaned" : "Not cleaned",
		    OutcomeWord(page.outcome), ShownName(page.path.c_str(), shown, sizeof shown, kEscapeAlways));
	}
}

// A page that ended in "Error -1" keeps its partial copy at NAME.tmp, to
// show where the scan stopped; nothing else in the site says it is there.
void ReportPartialCopies(long long copies)
{
	if (copies == 0)
		return;
	Report("Partial copies left: %lld (NAME.tmp beside each page in \"Error -1\"); --all cleans"
	       " such pages, and --remove-backups removes the copies with the backups.\n", copies);
}

void ListPaths(const char* what, const std::vector<FolderRecord>& paths)
{
	char shown[kShownNameSize];
	for (const FolderRecord& path : paths) {
		PathKindScope pathKind(path.kind);
		Report("%s: %s\n", what, ShownName(path.path.c_str(), shown, sizeof shown, kEscapeAlways));
	}
}

}  // namespace

const char* OutcomeWord(JobOutcome outcome)
{
	for (const OutcomeName& name : kOutcomeWords) {
		if (name.outcome == outcome)
			return name.word;
	}
	// Reached by an outcome without a row in the table, such as kJobPending.
	return "failed";
}

void PrintSummary(const RunTally& tally)
{
	// A run of one page prints nothing here, the lists of unread folders and paths included.
	if (PageCount(tally) < 2)
		return;
	long long cleaned = CountOf(tally, kJobCleaned);
	long long partly = CountPartlyCleaned(tally);
	long long clean = CountOf(tally, kJobNothingToClean);
	// Partly cleaned pages are failures too, so they are taken out to be counted once: 5 failures
	// with 2 partly cleaned print as 2 and 3.
	long long failed = CountFailures(tally) - partly;
	if (partly > 0)
		Report("Summary: %lld pages: %lld cleaned, %lld partly cleaned, %lld had no language tag,"
		       " %lld not cleaned.\n", PageCount(tally), cleaned, partly, clean, failed);
	else
		Report("Summary: %lld pages: %lld cleaned, %lld had no language tag, %lld not cleaned.\n",
		    PageCount(tally), cleaned, clean, failed);
	Report("Language tags removed: %lld.\n", TagsRemoved(tally));
	ListRunFailures(tally);
	ListPathsNotReached(tally);
	ReportPartialCopies(CountOf(tally, kJobTagUnended));
	Report("\n\n");
}

// A page with tags left and none removed was not changed, so it counts as not cleaned.
bool IsPartlyCleaned(const PageRecord& page)
{
	return page.outcome == kJobTagsLeft && page.removed > 0;
}

long long CountPartlyCleaned(const RunTally& tally)
{
	long long count = 0;
	for (const PageRecord& page : tally.pages)
		count += IsPartlyCleaned(page);
	return count;
}

void ListFailedPages(const RunTally& tally, bool (*failed)(JobOutcome), const char* what)
{
	char shown[kShownNameSize];
	for (const PageRecord& page : tally.pages) {
		if (!failed(page.outcome))
			continue;
		PathKindScope pathKind(page.kind);
		Report("%s (%s): %s\n", what, OutcomeWord(page.outcome),
		    ShownName(page.path.c_str(), shown, sizeof shown, kEscapeAlways));
	}
}

void ListPathsNotReached(const RunTally& tally)
{
	ListPaths("Folder not read", tally.unreadableFolders);
	ListPaths("Could not open", tally.unopenedPaths);
}

long long CountOf(const RunTally& tally, JobOutcome outcome)
{
	// With 40 cleaned pages counted in routine and 2 more cleaned on a retry, whose records
	// remain, the result is 42.
	long long count = tally.routine[outcome];
	for (const PageRecord& page : tally.pages)
		count += page.outcome == outcome;
	return count;
}

long long CountFailures(const RunTally& tally)
{
	long long count = 0;
	// The records suffice: routine takes only pages cleaned, restored or without a tag.
	for (const PageRecord& page : tally.pages)
		count += IsJobFailure(page.outcome);
	return count;
}

int ExitStatusOf(const RunTally& tally)
{
	return ExitStatusUnder(tally, IsJobFailure);
}

// What the run could not reach or choose fails it before any page is looked at, whatever test is
// passed. A run with no pages and none of those troubles counts as all cleaned.
int ExitStatusUnder(const RunTally& tally, bool (*failed)(JobOutcome))
{
	if (!tally.unreadableFolders.empty() || !tally.unopenedPaths.empty() || tally.nothingChosen ||
	    tally.selectionTooLarge)
		return kExitNotCleaned;
	for (const PageRecord& page : tally.pages) {
		if (failed(page.outcome))
			return kExitNotCleaned;
	}
	return kExitAllCleaned;
}
