#include "console/run_tally.h"

#include <algorithm>

#include "filejob/clean_group.h"
#include "filejob/scan_plan.h"
#include "filejob/walk_folder.h"
#include "platform/console.h"
#include "platform/files.h"

namespace {

void CleanFoundPage(void* context, const char* path)
{
	CleanAndRecord(path, static_cast<RunTally*>(context));
}

void ReportFoundBackup(void*, const char* path)
{
	ReportBackupWithoutPage(path);
}

void RecordUnreadableFolder(void* context, const char* folder)
{
	static_cast<RunTally*>(context)->unreadableFolders.push_back(
	    FolderRecord{folder, CurrentPathKind()});
}

// A page that went well is named nowhere after its job: it is counted,
// and its record goes.
bool NeedsRecord(JobOutcome outcome)
{
	return outcome != kJobCleaned && outcome != kJobNothingToClean && outcome != kJobRestored;
}

void CountRoutine(JobOutcome outcome, std::int64_t removed, RunTally* tally)
{
	++tally->routine[outcome];
	tally->routineRemoved += removed;
}

void RecordOutcome(const char* path, JobOutcome outcome, const JobTrail& trail, RunTally* tally)
{
	if (outcome == kJobNotHtml)
		return;
	if (!NeedsRecord(outcome)) {
		CountRoutine(outcome, trail.removed, tally);
		return;
	}
	tally->pages.push_back(PageRecord{path, outcome, CurrentPathKind(),
	    tally->walking != nullptr ? tally->walking : "", trail.backup, trail.removed});
	if (outcome == kJobPending)
		tally->waiting.push_back(tally->pages.size() - 1);
}

void DropSettledRecords(RunTally* tally);

void RecordSettled(void* context, JobOutcome outcome, const JobTrail& trail)
{
	RunTally* tally = static_cast<RunTally*>(context);
	PageRecord& page = tally->pages[tally->waiting.front()];
	tally->waiting.pop_front();
	page.outcome = outcome;
	page.backup = trail.backup;
	if (!NeedsRecord(outcome)) {
		CountRoutine(outcome, page.removed, tally);
		page.outcome = kJobNotHtml;  // counted: its record is dropped below
	}
	DropSettledRecords(tally);
}

// The records of settled pages that went well lie between settledFrom and
// the first copy still waiting: they go a group's worth at a time, and the
// places of the waiting records move up by as many.
void DropSettledRecords(RunTally* tally)
{
	std::size_t end = tally->waiting.empty() ? tally->pages.size() : tally->waiting.front();
	if (!tally->waiting.empty() && end - tally->settledFrom < static_cast<std::size_t>(kGroupPages))
		return;
	auto first = tally->pages.begin() + static_cast<std::ptrdiff_t>(tally->settledFrom);
	auto last = tally->pages.begin() + static_cast<std::ptrdiff_t>(end);
	auto kept = std::remove_if(first, last, [](const PageRecord& p) { return p.outcome == kJobNotHtml; });
	std::size_t dropped = static_cast<std::size_t>(last - kept);
	tally->pages.erase(kept, last);
	for (std::size_t& at : tally->waiting)
		at -= dropped;
	tally->settledFrom = end - dropped;
}

// The file job, in a preview what it would do, or the undoing of a run.
JobOutcome RunJob(const char* path, const OpenedPage* opened, RunTally* tally, JobTrail* trail)
{
	if (tally->preview != nullptr)
		return PreviewHtmlFile(path, opened, tally->preview);
	if (tally->restore != nullptr)
		return RestoreHtmlFile(path, opened, *tally->restore);
	JobOptions options = tally->options;
	options.trail = trail;
	if (opened != nullptr)
		return ProcessOpenedHtmlFile(path, *opened, options);
	return ProcessHtmlFile(path, options);
}

}  // namespace

void BeginGroupedCleaning(RunTally* tally)
{
	BeginPageGroups(GroupOutcomes{RecordSettled, tally});
}

void EndGroupedCleaning()
{
	EndPageGroups();
}

JobOutcome CleanAndRecord(const char* path, RunTally* tally)
{
	JobTrail trail;
	JobOutcome outcome = RunJob(path, nullptr, tally, &trail);
	RecordOutcome(path, outcome, trail, tally);
	return outcome;
}

// A page name that opens as a regular file names a page: the open tells
// what a look at the path would, one call sooner. Any other path is
// walked when it is a folder, so a folder named like a page is walked; the
// rest, and a page that does not open, is reported by the job.
void CleanPath(const char* named, RunTally* tally)
{
	std::string resolved;
	PathKind kind = kCodePagePath;
	ResolveNamedPath(named, &resolved, &kind);
	PathKindScope pathKind(kind);
	const char* path = resolved.c_str();
	OpenedPage page;
	if (IsHtmlName(path) && OpenPage(path, &page) == 0) {
		JobTrail trail;
		RecordOutcome(path, RunJob(path, &page, tally, &trail), trail, tally);
		return;
	}
	WalkVisitor visitor = {.page = CleanFoundPage, .unreadableFolder = RecordUnreadableFolder, .context = tally,
	    .backup = tally->restore != nullptr ? ReportFoundBackup : nullptr};
	tally->walking = path;
	std::int64_t walked = WalkFolder(path, visitor);
	tally->walking = nullptr;
	if (walked == kNotWalked)
		CleanAndRecord(path, tally);
	if (walked == kNotOpened)
		tally->unopenedPaths.push_back(FolderRecord{path, CurrentPathKind()});
}

long long PageCount(const RunTally& tally)
{
	long long count = static_cast<long long>(tally.pages.size());
	for (long long n : tally.routine)
		count += n;
	return count;
}

bool HasOutcome(const RunTally& tally, JobOutcome outcome)
{
	for (const PageRecord& page : tally.pages) {
		if (page.outcome == outcome)
			return true;
	}
	return false;
}

struct Retry {
	PageRecord* page;
	JobOptions options;
};

void RetryPage(void* context, const char* path)
{
	Retry* retry = static_cast<Retry*>(context);
	JobTrail trail;
	JobOptions options = retry->options;
	options.trail = &trail;
	retry->page->outcome = ProcessHtmlFile(path, options);
	// Cleaned from its original, the page holds what this scan removed.
	if (retry->page->outcome == kJobCleaned)
		retry->page->removed = trail.removed;
}

// A page met in a walk is reached again as the walk reached it, so that a
// folder on its way swapped for a link meanwhile leads nowhere else.
void RetryWithWholeTags(RunTally* tally)
{
	Retry retry = {.page = nullptr, .options = tally->options};
	retry.options.wholeTags = true;
	for (PageRecord& page : tally->pages) {
		if (!NeedsWholeTagScan(page.outcome))
			continue;
		retry.page = &page;
		PathKindScope pathKind(page.kind);
		FileStamp checked;
		retry.options.original = WholeTagScanSource(page.path.c_str(), page.backup.c_str(), &checked);
		retry.options.checkedPage = retry.options.original != nullptr ? &checked : nullptr;
		if (page.walkedFrom.empty())
			RetryPage(&retry, page.path.c_str());
		else if (RevisitPage(page.walkedFrom.c_str(), page.path.c_str(), RetryPage, &retry) != 0)
			page.outcome = kJobOpenFailed;
	}
}
