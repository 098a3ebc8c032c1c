// Pages whose cleaned copies take their places together. A copy's write
// to the disk is started as soon as it is written. A full group is synced
// on a thread of its own while the next group fills, and its copies are
// moved in, each after its checks, when that one is full too, or before
// anything that must not wait behind them: so at most two groups wait,
// and the wait for the disk overlaps the writing of the next pages.
#ifndef QUELLMARK_FILEJOB_CLEAN_GROUP_H
#define QUELLMARK_FILEJOB_CLEAN_GROUP_H

#include "filejob/clean_replace.h"
#include "filejob/job_options.h"
#include "filejob/job_outcome.h"
#include "strip/strip_spans.h"

// Up to this many pages wait in a group, each of one block (1 MiB) at
// most, so that a group holds at most 64 MiB; a larger page is a group of
// its own. Fewer where the limit of open files would not let each hold
// its page and its copy open (see GroupPagesAllowed).
constexpr int kGroupPages = 64;

// Files a run may hold open besides those of the pages that wait: the
// standard streams, the folders of a deep walk, a backup and a page
// compared, a page under way.
constexpr long kFilesBesideGroup = 32;

// How many pages may wait in a group when the process may hold open files
// at once: two files each, the page and its copy, beside the run's own.
int GroupPagesAllowed(long openFiles);

// Told the outcome of each page that waited (kJobPending when its job
// returned), in the order the pages were met, once its copy took its
// place or failed to: trail is what its job left.
struct GroupOutcomes {
	void (*settled)(void* context, JobOutcome outcome, const JobTrail& trail);
	void* context;
};

// Between these calls the pages of a run may wait in groups; EndPageGroups
// settles what waits, and the jobs then finish one by one again.
void BeginPageGroups(const GroupOutcomes& outcomes);
void EndPageGroups();

// Where the run stops short (memory ran out): each copy that waits is
// deleted, and its page stays as it was.
void AbandonPageGroups();

// Syncs the copies that wait (the group before first) and puts each in
// its page's place, with the rest of its report and its outcome: true
// when a page waited. Called before anything that must not come before
// them, and in the folder of names they were met in.
bool SettlePageGroup();

// True when the page is a file of the group (a name of the page named
// twice, or a link to it): it is opened again once the group is settled,
// and not held meanwhile, as Windows renames no file open elsewhere.
bool IsInPageGroup(const OpenedPage& page);

// Before the job of an opened page: the group is settled when the page
// cannot join it.
void MakeRoomInPageGroup(const OpenedPage& page);

// The job's copy, written, joins the group, which takes over the job's
// files: false, with nothing taken, where pages are done one by one or
// this page must be.
bool JoinPageGroup(const JobNames& names, JobFiles* files, const JobOptions& options,
    const StripStop& stop);

#endif
