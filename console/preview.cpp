/*
 * Words the closing line of a preview and turns its tally into an exit status.
 */
#include "console/preview.h"

#include "console/summary.h"
#include "filejob/report.h"

void PrintPreviewTotal(const RunTally& tally)
{
	// Reads tally.preview, which must be set.
	Report("Check: %lld pages: %lld would be cleaned (%lld language tags), %lld have no language"
	       " tag, %lld could not be cleaned.\n",
	    PageCount(tally), CountOf(tally, kJobCleaned),
	    static_cast<long long>(tally.preview->tags), CountOf(tally, kJobNothingToClean),
	    CountFailures(tally));
}

int PreviewExitStatus(const RunTally& tally)
{
	// Checked first: pending changes outrank the run's own status.
	if (CountOf(tally, kJobCleaned) > 0)
		return kExitNotCleaned;
	return ExitStatusOf(tally);
}
