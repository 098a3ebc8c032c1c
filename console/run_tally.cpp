#include "console/run_tally.h"

#include "filejob/backup_origin.h"
#include "filejob/folder_walk.h"
#include "platform/platform.h"

namespace {

void CleanFoundPage(void* context, const char* path)
{
	CleanAndRecord(path, static_cast<RunTally*>(context));
}

void RecordUnreadableFolder(void* context, const char* folder)
{
	static_cast<RunTally*>(context)->unreadableFolders.push_back(
	    FolderRecord{folder, CurrentPathKind()});
}

void RecordOutcome(const char* path, JobOutcome outcome, const JobTrail& trail, RunTally* tally)
{
	if (outcome != kJobNotHtml)
		tally->pages.push_back(PageRecord{path, outcome, CurrentPathKind(), trail.backup});
}

}  // namespace

JobOutcome CleanAndRecord(const char* path, RunTally* tally)
{
	JobTrail trail;
	JobOptions options = tally->options;
	options.trail = &trail;
	JobOutcome outcome = ProcessHtmlFile(path, options);
	RecordOutcome(path, outcome, trail, tally);
	return outcome;
}

// A page name that opens as a regular file names a page: the open tells
// what a look at the path would, one call sooner. Any other path, and a
// page that does not open, is looked at first as before, so a folder
// named like a page is walked and a failure is reported by the job.
void CleanPath(const char* path, RunTally* tally)
{
	OpenedPage page;
	if (IsHtmlName(path) && OpenPage(path, &page) == 0) {
		JobTrail trail;
		JobOptions options = tally->options;
		options.trail = &trail;
		RecordOutcome(path, ProcessOpenedHtmlFile(path, page, options), trail, tally);
		return;
	}
	if (KindOfPath(path) != kPathFolder) {
		CleanAndRecord(path, tally);
		return;
	}
	WalkVisitor visitor = {CleanFoundPage, RecordUnreadableFolder, tally};
	WalkFolder(path, visitor);
}

bool HasOutcome(const RunTally& tally, JobOutcome outcome)
{
	for (const PageRecord& page : tally.pages) {
		if (page.outcome == outcome)
			return true;
	}
	return false;
}

void RetryWithWholeTags(RunTally* tally)
{
	for (PageRecord& page : tally->pages) {
		if (page.outcome != kJobTagUnended && page.outcome != kJobTagsLeft)
			continue;
		UsePathKind(page.kind);
		JobOptions options;
		options.wholeTags = true;
		// Only a backup that cleaned gives the page as it is now stands for it.
		if (!page.backup.empty() && IsOriginalOf(page.backup.c_str(), page.path.c_str()))
			options.original = page.backup.c_str();
		page.outcome = ProcessHtmlFile(page.path.c_str(), options);
		UsePathKind(kCodePagePath);
	}
}
