#include "console/run_tally.h"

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

void RecordOutcome(const char* path, JobOutcome outcome, RunTally* tally)
{
	if (outcome != kJobNotHtml)
		tally->pages.push_back(PageRecord{path, outcome, CurrentPathKind()});
}

// The file job, or in a preview what it would do.
JobOutcome RunJob(const char* path, const OpenedPage* opened, RunTally* tally)
{
	if (tally->preview != nullptr)
		return PreviewHtmlFile(path, opened, tally->preview);
	if (opened != nullptr)
		return ProcessOpenedHtmlFile(path, *opened, tally->options);
	return ProcessHtmlFile(path, tally->options);
}

}  // namespace

JobOutcome CleanAndRecord(const char* path, RunTally* tally)
{
	JobOutcome outcome = RunJob(path, nullptr, tally);
	RecordOutcome(path, outcome, tally);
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
		RecordOutcome(path, RunJob(path, &page, tally), tally);
		return;
	}
	if (KindOfPath(path) != kPathFolder) {
		CleanAndRecord(path, tally);
		return;
	}
	WalkVisitor visitor = {CleanFoundPage, RecordUnreadableFolder, tally};
	WalkFolder(path, visitor);
}

bool HasUnendedTag(const RunTally& tally)
{
	for (const PageRecord& page : tally.pages) {
		if (page.outcome == kJobTagUnended)
			return true;
	}
	return false;
}

void RetryWithWholeTags(RunTally* tally)
{
	JobOptions options;
	options.wholeTags = true;
	for (PageRecord& page : tally->pages) {
		if (page.outcome != kJobTagUnended)
			continue;
		UsePathKind(page.kind);
		page.outcome = ProcessHtmlFile(page.path.c_str(), options);
		UsePathKind(kCodePagePath);
	}
}
