#include "filejob/scan_plan.h"

#include "filejob/backup_standing.h"
#include "strip/strip_spans.h"

bool ScansWholeTagsAlone(bool all, bool unasked)
{
	return all || unasked;
}

bool NeedsWholeTagScan(int lineScanResult, std::int64_t left)
{
	return lineScanResult == kStripTagUnended || (lineScanResult == 0 && left > 0);
}

bool NeedsWholeTagScan(JobOutcome outcome)
{
	return outcome == kJobTagUnended || outcome == kJobTagsLeft;
}

// Only a backup that may stand for the page's original and, cleaned,
// gives the page as it now stands is read for it, and only while the
// page is as it was checked.
const char* WholeTagScanSource(const char* page, const char* backup, FileStamp* checked)
{
	OriginalQuestion question{.readRefused = false, .pageStamp = checked, .backupStamp = nullptr};
	BackupStanding standing;
	if (backup[0] != '\0' && JudgeOriginal(backup, page, question, &standing) == kIsOriginal)
		return backup;
	return nullptr;
}
