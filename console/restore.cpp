#include "console/restore.h"

#include "console/summary.h"
#include "filejob/report.h"

namespace {

void ListPaths(const char* what, const std::vector<FolderRecord>& paths)
{
	char shown[kShownNameSize];
	for (const FolderRecord& path : paths) {
		PathKindScope pathKind(path.kind);
		Report("%s: %s\n", what, ShownName(path.path.c_str(), shown, sizeof shown, kEscapeAlways));
	}
}

}  // namespace

void PrintRestoreSummary(const RunTally& tally)
{
	bool check = tally.restore->checkOnly;
	long long pages = static_cast<long long>(tally.pages.size());
	long long restored = CountOf(tally, kJobRestored);
	long long none = CountOf(tally, kJobNoBackup);
	long long left = pages - restored - none;
	if (check)
		Report("Check: %lld pages: %lld would be restored, %lld have no backup, %lld would be left"
		       " as they are.\n", pages, restored, none, left);
	else
		Report("Restore: %lld pages: %lld restored, %lld had no backup, %lld left as they are.\n",
		    pages, restored, none, left);
	char shown[kShownNameSize];
	for (const PageRecord& page : tally.pages) {
		if (!IsRestoreFailure(page.outcome))
			continue;
		PathKindScope pathKind(page.kind);
		Report("Left as it is (%s): %s\n", OutcomeWord(page.outcome),
		    ShownName(page.path.c_str(), shown, sizeof shown, kEscapeAlways));
	}
	ListPaths("Folder not read", tally.unreadableFolders);
	ListPaths("Could not open", tally.unopenedPaths);
	if (!check)
		Report("\n\n");
}

int RestoreExitStatus(const RunTally& tally)
{
	if (!tally.unreadableFolders.empty() || !tally.unopenedPaths.empty() || tally.nothingChosen ||
	    tally.selectionTooLarge)
		return kExitNotCleaned;
	for (const PageRecord& page : tally.pages) {
		if (IsRestoreFailure(page.outcome))
			return kExitNotCleaned;
	}
	return kExitAllCleaned;
}
