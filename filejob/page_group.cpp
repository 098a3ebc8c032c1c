#include "filejob/page_group.h"

#include <string>
#include <system_error>
#include <thread>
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
	bool inGroupCommit;  // made durable by the group's one sync
};

bool gGrouping = false;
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
bool HasRoomFor(const OpenedPage& page);
bool IsSmallPage(const OpenedPage& page);
void Abandon(std::vector<WaitingPage>* group);

}  // namespace

void BeginPageGroups(const GroupOutcomes& outcomes)
{
	gGrouping = true;
	gOutcomes = outcomes;
	gWaiting.reserve(kGroupPages);
	gSyncing.reserve(kGroupPages);
}

void EndPageGroups()
{
	SettlePageGroup();
	gGrouping = false;
}

void AbandonPageGroups()
{
	if (gSyncer.joinable())
		gSyncer.join();
	Abandon(&gSyncing);
	Abandon(&gWaiting);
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
	StartWriteBack(files->temporary);
	gWaiting.push_back(WaitingPage{.path = names.path, .kind = CurrentPathKind(), .files = *files,
	    .options = options, .stop = stop, .trail = JobTrail{}, .durable = 0,
	    .inGroupCommit = false});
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

void Abandon(std::vector<WaitingPage>* group)
{
	for (WaitingPage& page : *group) {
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
	return IsSmallPage(page) && static_cast<int>(gWaiting.size()) < kGroupPages;
}

bool IsSmallPage(const OpenedPage& page)
{
	return page.size <= static_cast<std::int64_t>(kDefaultBlockSize);
}

}  // namespace
