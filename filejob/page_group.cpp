#include "filejob/page_group.h"

#include <string>
#include <vector>

#include "filejob/cleaned_copy.h"
#include "filejob/report.h"
#include "platform/platform.h"
#include "strip/block_reader.h"

namespace {

struct WaitingPage {
	std::string path;
	PathKind kind;
	JobFiles files;
	JobOptions options;
	StripStop stop;
	JobTrail trail;
	int durable;
};

bool gGrouping = false;
int gGroupPages = kGroupPages;
GroupOutcomes gOutcomes = {nullptr, nullptr};
std::vector<WaitingPage> gWaiting;

void Settle(WaitingPage* page);
bool HasRoomFor(const OpenedPage& page);

}  // namespace

void BeginPageGroups(const GroupOutcomes& outcomes)
{
	gGroupPages = GroupPagesAllowed(OpenFilesAllowed());
	gGrouping = gGroupPages > 1;
	gOutcomes = outcomes;
	gWaiting.reserve(kGroupPages);
}

int GroupPagesAllowed(long openFiles)
{
	long pages = (openFiles - kFilesBesideGroup) / 2;
	return pages < kGroupPages ? static_cast<int>(pages < 0 ? 0 : pages) : kGroupPages;
}

void EndPageGroups()
{
	SettlePageGroup();
	gGrouping = false;
}

void AbandonPageGroups()
{
	for (WaitingPage& page : gWaiting) {
		PathKindScope pathKind(page.kind);
		JobNames names;
		ResumeReportSetAside();
		if (DeriveNames(page.path.c_str(), &names))
			DropTemporary(names);
		CloseJobFiles(&page.files);
		Report("The run stopped before the cleaned copy took the page's place. The file is"
		       " unchanged.\n");
		ReportRoutine("\n\n");
		EndReportSetAside(kJobWentWrong);
	}
	gWaiting.clear();
	gGrouping = false;
}

// All syncs first: the first commits the journal for the whole group, and
// the others find their copies on the disk already.
bool SettlePageGroup()
{
	if (gWaiting.empty())
		return false;
	for (WaitingPage& page : gWaiting)
		page.durable = MakeCopyDurable(&page.files);
	for (WaitingPage& page : gWaiting)
		Settle(&page);
	gWaiting.clear();
	return true;
}

bool IsInPageGroup(const OpenedPage& page)
{
	for (const WaitingPage& waiting : gWaiting) {
		if (IsSameFile(waiting.files.page.id, page.id))
			return true;
	}
	return false;
}

void MakeRoomInPageGroup(const OpenedPage& page)
{
	if (!gWaiting.empty() && !HasRoomFor(page))
		SettlePageGroup();
}

// A job that cleans the page's original reads a name the run keeps for
// it only for the job's length: it is done alone, as the retries are.
bool JoinPageGroup(const JobNames& names, JobFiles* files, const JobOptions& options,
    const StripStop& stop)
{
	if (!gGrouping || options.original != nullptr || !HasRoomFor(files->page))
		return false;
	StartWriteBack(files->temporary);
	gWaiting.push_back(WaitingPage{.path = names.path, .kind = CurrentPathKind(), .files = *files,
	    .options = options, .stop = stop, .trail = JobTrail{}, .durable = 0});
	files->page.file = kNoFile;
	files->temporary = kNoFile;
	files->original.file = kNoFile;
	return true;
}

namespace {

// The rest of the page's job, as it would have come at once: its lines
// go where its report was set aside.
void Settle(WaitingPage* page)
{
	PathKindScope pathKind(page->kind);
	JobNames names;
	DeriveNames(page->path.c_str(), &names);
	page->options.trail = &page->trail;
	ResumeReportSetAside();
	JobOutcome outcome = PutCopyInPlace(names, &page->files, page->options, page->stop, page->durable);
	ReportLeftover(names, page->files);
	CloseJobFiles(&page->files);
	ReportRoutine("\n\n");
	EndReportSetAside(EndOfJob(outcome, page->options));
	gOutcomes.settled(gOutcomes.context, outcome, page->trail);
}

// A page larger than one block is its own group: its first line goes out
// before its scan, and nothing may wait before it.
bool HasRoomFor(const OpenedPage& page)
{
	return page.size <= static_cast<std::int64_t>(kDefaultBlockSize) &&
	    static_cast<int>(gWaiting.size()) < gGroupPages;
}

}  // namespace
