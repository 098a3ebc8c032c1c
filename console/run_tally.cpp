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

}  // namespace

JobOutcome CleanAndRecord(const char* path, RunTally* tally)
{
	JobOutcome outcome = ProcessHtmlFile(path, tally->options);
	if (outcome != kJobNotHtml)
		tally->pages.push_back(PageRecord{path, outcome, CurrentPathKind()});
	return outcome;
}

void CleanPath(const char* path, RunTally* tally)
{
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
