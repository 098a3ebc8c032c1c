#include "filejob/clean_group.h"

#include <string>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "filejob/clean_copy.h"
#include "filejob/report.h"
#include "platform/files.h"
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
	bool settled;        // its copy took its place, or its job ended without
	bool reportEnded;    // its report went out
	bool inGroupCommit;  // made durable by the group's one sync
};

bool gGrouping = false;
int gGroupPages = kGroupPages;
GroupOutcomes gOutcomes = {nullptr, nullptr};
// The group being filled, and the one before it, whose copies are synced
// on a thread of their own meanwhile: the disk's wait for one group
// overlaps the writing of the next.
std::vector<WaitingPage> gWaiting;
std::vector<WaitingPage> gSyncing;
std::thread gSyncer;

void HandOverFullGroup();
void SettleSyncedGroup();
void SyncGroup(std::vector<WaitingPage>* group);
void SettleGroup(std::vector<WaitingPage>* group);
void Settle(WaitingPage* page);
const char* GiveUpCopy(WaitingPage* page);
bool HasRoomFor(const OpenedPage& page);
bool IsSmallPage(const OpenedPage& page);
void Abandon(std::vector<WaitingPage>* group, const char** lines, std::size_t* count);

}  // namespace

void BeginPageGroups(const GroupOutcomes& outcomes)
{
	gGroupPages = GroupPagesAllowed(OpenFilesAllowed());
	gGrouping = gGroupPages > 1;
	gOutcomes = outcomes;
	gWaiting.reserve(kGroupPages);
	gSyncing.reserve(kGroupPages);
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
	if (gSyncer.joinable())
		gSyncer.join();
	// The group being synced came first: its reports do too.
	const char* lines[2 * kGroupPages];
	std::size_t count = 0;
	Abandon(&gSyncing, lines, &count);
	Abandon(&gWaiting, lines, &count);
	EndReportsSetAsideWith(lines, count);
	gGrouping = false;
}

// The group before goes first, as its pages came first; then every copy
// of this group is made durable before the first is moved in.
bool SettlePageGroup()
{
	bool waited = !gSyncing.empty() || !gWaiting.empty();
	SettleSyncedGroup();
	SyncGroup(&gWaiting);
	SettleGroup(&gWaiting);
	return waited;
}

bool IsInPageGroup(const OpenedPage& page)
{
	for (const std::vector<WaitingPage>* group : {&gSyncing, &gWaiting}) {
		for (const WaitingPage& waiting : *group) {
			if (IsSameFile(waiting.files.page.id, page.id))
				return true;
		}
	}
	return false;
}

// A full group goes on to be synced while the next fills; a page that is
// a group of its own waits for both.
void MakeRoomInPageGroup(const OpenedPage& page)
{
	if (gWaiting.empty() || HasRoomFor(page))
		return;
	if (IsSmallPage(page))
		HandOverFullGroup();
	else
		SettlePageGroup();
}

// A job that cleans the page's original reads a name the run keeps for
// it only for the job's length: it is done alone, as the retries are.
bool JoinPageGroup(const JobNames& names, JobFiles* files, const JobOptions& options,
    const StripStop& stop)
{
	if (!gGrouping || options.original != nullptr || !HasRoomFor(files->page))
		return false;
	// The group's room is reserved, but the page's name is copied: without
	// memory for it the page is put in place at once, as it would be
	// alone, and its report goes on as that of a page done alone.
	try {
		gWaiting.push_back(WaitingPage{.path = names.path, .kind = CurrentPathKind(), .files = *files,
		    .options = options, .stop = stop, .trail = JobTrail{}, .durable = 0, .settled = false,
		    .reportEnded = false, .inGroupCommit = false});
	} catch (const std::bad_alloc&) {
		return false;
	}
	StartWriteBack(files->temporary);
	files->page.file = kNoFile;
	files->temporary = kNoFile;
	files->original.file = kNoFile;
	return true;
}

namespace {

// The group before is settled first, so that at most two wait. Where no
// thread can be had, the group is synced here and now.
void HandOverFullGroup()
{
	SettleSyncedGroup();
	gSyncing.swap(gWaiting);
	try {
		gSyncer = std::thread([] {
			KeepSignalsFromThisThread();
			SyncGroup(&gSyncing);
		});
	} catch (const std::system_error&) {
		SyncGroup(&gSyncing);
	}
}

// Each page's checks and renames come in its turn, on this thread, once
// its copy is on the disk.
void SettleSyncedGroup()
{
	if (gSyncer.joinable())
		gSyncer.join();
	SettleGroup(&gSyncing);
}

// Where the journal commits data before the renames that follow, each
// copy's write to the disk is waited for, with its own error, and one
// sync of the last commits them all; the copies on any other file system
// (or a second one) are synced one by one.
void SyncGroup(std::vector<WaitingPage>* group)
{
	WaitingPage* last = nullptr;
	for (WaitingPage& page : *group) {
		const JobFiles& files = page.files;
		bool sameVolume = last == nullptr || last->files.temporaryId.volume == files.temporaryId.volume;
		page.inGroupCommit = sameVolume && OrdersDataBeforeRenames(files.temporary, files.temporaryId);
		if (!page.inGroupCommit) {
			page.durable = MakeCopyDurable(&page.files);
			continue;
		}
		page.durable = WaitForWriteBack(files.temporary);
		last = &page;
	}
	int committed = last != nullptr ? SyncFile(last->files.temporary) : 0;
	for (WaitingPage& page : *group) {
		if (!page.inGroupCommit)
			continue;
		if (page.durable == 0)
			page.durable = committed;
		if (page.durable == 0)
			page.durable = CloseKeepingHold(&page.files.temporary);
	}
}

void SettleGroup(std::vector<WaitingPage>* group)
{
	for (WaitingPage& page : *group)
		Settle(&page);
	group->clear();
}

// Each copy of the group still at its temporary name is deleted; the line
// that ends each report not yet out goes to lines.
void Abandon(std::vector<WaitingPage>* group, const char** lines, std::size_t* count)
{
	for (WaitingPage& page : *group) {
		const char* line = page.settled ? "\n\n" : GiveUpCopy(&page);
		if (!page.reportEnded)
			lines[(*count)++] = line;
	}
	group->clear();
}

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
	return IsSmallPage(page) && static_cast<int>(gWaiting.size()) < gGroupPages;
}

bool IsSmallPage(const OpenedPage& page)
{
	return page.size <= static_cast<std::int64_t>(kDefaultBlockSize);
}

}  // namespace
