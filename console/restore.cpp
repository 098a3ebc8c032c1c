/*
 * Turns the tally of a restore into its printed report and exit status, both judging pages by
 * IsRestoreFailure. The tally's restore pointer must be set, for the report reads the check flag
 * through it.
 */
#include "console/restore.h"

#include "console/summary.h"
#include "filejob/report.h"

void PrintRestoreSummary(const RunTally& tally)
{
	bool check = tally.restore->checkOnly;
	long long pages = PageCount(tally);
	long long restored = CountOf(tally, kJobRestored);
	long long none = CountOf(tally, kJobNoBackup);
	// Of 10 pages with 6 restored and 1 without a backup, 3 are left.
	long long left = pages - restored - none;
	if (check)
		Report("Check: %lld pages: %lld would be restored, %lld have no backup, %lld would be left"
		       " as they are.\n", pages, restored, none, left);
	else
		Report("Restore: %lld pages: %lld restored, %lld had no backup, %lld left as they are.\n",
		    pages, restored, none, left);
	ListFailedPages(tally, IsRestoreFailure, "Left as it is");
	ListPathsNotReached(tally);
	if (!check)
		Report("\n\n");
}

int RestoreExitStatus(const RunTally& tally)
{
	return ExitStatusUnder(tally, IsRestoreFailure);
}
