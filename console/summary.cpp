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
	{kJobRestored, "restored"},
	{kJobNoBackup, "no-backup"},
	{kJobNotOriginal, "not-original"},
};

}  // namespace

const char* OutcomeWord(JobOutcome outcome)
{
	for (const OutcomeName& name : kOutcomeWords) {
		if (name.outcome == outcome)
			return name.word;
	}
	return "failed";
}

void PrintSummary(const RunTally& tally)
{
	if (tally.pages.size() < 2)
		return;
	long long cleaned = CountOf(tally, kJobCleaned);
	long long clean = CountOf(tally, kJobNothingToClean);
	long long failed = CountFailures(tally);
	Report("Summary: %lld pages: %lld cleaned, %lld had no language tag, %lld not cleaned.\n",
	    static_cast<long long>(tally.pages.size()), cleaned, clean, failed);
	char shown[kShownNameSize];
	for (const PageRecord& page : tally.pages) {
		if (!IsJobFailure(page.outcome))
			continue;
		PathKindScope pathKind(page.kind);
		Report("Not cleaned (%s): %s\n", OutcomeWord(page.outcome),
		    ShownName(page.path.c_str(), shown, sizeof shown, kEscapeAlways));
	}
	for (const FolderRecord& folder : tally.unreadableFolders) {
		PathKindScope pathKind(folder.kind);
		Report("Folder not read: %s\n", ShownName(folder.path.c_str(), shown, sizeof shown, kEscapeAlways));
	}
	for (const FolderRecord& path : tally.unopenedPaths) {
		PathKindScope pathKind(path.kind);
		Report("Could not open: %s\n", ShownName(path.path.c_str(), shown, sizeof shown, kEscapeAlways));
	}
	Report("\n\n");
}

long long CountOf(const RunTally& tally, JobOutcome outcome)
{
	long long count = 0;
	for (const PageRecord& page : tally.pages)
		count += page.outcome == outcome;
	return count;
}

long long CountFailures(const RunTally& tally)
{
	long long count = 0;
	for (const PageRecord& page : tally.pages)
		count += IsJobFailure(page.outcome);
	return count;
}

int ExitStatusOf(const RunTally& tally)
{
	if (!tally.unreadableFolders.empty() || !tally.unopenedPaths.empty() || tally.nothingChosen ||
	    tally.selectionTooLarge)
		return kExitNotCleaned;
	for (const PageRecord& page : tally.pages) {
		if (IsJobFailure(page.outcome))
			return kExitNotCleaned;
	}
	return kExitAllCleaned;
}
