#include "filejob/page_group.h"

#include <string>
#include <vector>

#include "filejob/cleaned_copy.h"
#include "filejob/report.h"
#include "platform/platform.h"
#include "strip/block_reader.h"

namespace {

// The group is given up without asking for memory: nothing of a page that
// waits is allocated anew then.
struct WaitingPage {
	std::string path;
	PathKind kind;
	JobFiles files;
	JobOptions options;
	StripStop stop;
	JobTrail trail;
	int durable;
	bool settled;      // its copy took its place, or its job ended without
	bool reportEnded;  // its report went out
};

bool gGrouping = false;
int gGroupPages = kGroupPages;
GroupOutcomes gOutcomes = {nullptr, nullptr};
std::vector<WaitingPage> gWaiting;

void Settle(WaitingPage* page);
const char* GiveUpCopy(WaitingPage* page);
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

// Memory ran out, maybe while a group was being settled: the pages whose
// copies took their places say so as far as they got, and each other copy
// is deleted, its page as it was. Nothing here asks for memory.
void AbandonPageGroups()
{
	const char* lines[kGroupPages];
	std::size_t count = 0;
	for (WaitingPage& page : gWaiting) {
		const char* line = page.settled ? "\n\n" : GiveUpCopy(&page);
		if (!page.reportEnded)
			lines[count++] = line;
	}
	EndReportsSetAsideWith(lines, count);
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
	    .options = options, .stop = stop, .trail = JobTrail{}, .durable = 0, .settled = false,
	    .reportEnded = false});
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
	page->settled = true;
	ReportLeftover(names, page->files);
	CloseJobFiles(&page->files);
	ReportRoutine("\n\n");
	// Its report is done before it goes out, which may ask for memory.
	page->reportEnded = true;
	EndReportSetAside(EndOfJob(outcome));
	gOutcomes.settled(gOutcomes.context, outcome, page->trail);
}

// The copy still at the temporary name is deleted; one that left it while
// memory ran out took the page's place. The line that ends its report.
const char* GiveUpCopy(WaitingPage* page)
{
	PathKindScope pathKind(page->kind);
	JobNames names;
	const char* line = "The run stopped before the cleaned copy took the page's place. The file is"
	                   " unchanged.\n\n\n";
	FileId named;
	FileId target;
	if (DeriveNames(page->path.c_str(), &names)) {
		bool ours = IdentifyName(names.temporary, &named, &target) == 0 &&
		    IsSameFile(named, page->files.temporaryId);
		ForgetLiveTemporary(names.temporary);
		if (!ours)
			line = "The run stopped once the cleaned copy had taken the page's place.\n\n\n";
		else if (int error = RemoveFile(names.temporary); error != 0 && error != kNoSuchFile)
			line = "The run stopped before the cleaned copy took the page's place. The file is"
			       " unchanged; its cleaned copy could not be deleted.\n\n\n";
	}
	CloseJobFiles(&page->files);
	return line;
}

// A page larger than one block is its own group: its first line goes out
// before its scan, and nothing may wait before it.
bool HasRoomFor(const OpenedPage& page)
{
	return page.size <= static_cast<std::int64_t>(kDefaultBlockSize) &&
	    static_cast<int>(gWaiting.size()) < gGroupPages;
}

}  // namespace
