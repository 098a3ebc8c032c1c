// What became of each page of a run, for its summary and exit status.
#ifndef QUELLMARK_CONSOLE_RUN_TALLY_H
#define QUELLMARK_CONSOLE_RUN_TALLY_H

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "filejob/check_job.h"
#include "filejob/clean_job.h"
#include "filejob/restore_job.h"
#include "platform/path_kind.h"

struct PageRecord {
	std::string path;
	JobOutcome outcome;
	PathKind kind;  // how path is written, for the summary
	std::string walkedFrom;  // the folder named whose walk met it; "" when named itself
	std::string backup;  // the page's original that its job made or kept, or ""
	std::int64_t removed = 0;  // the tags removed from it (kJobCleaned, kJobTagsLeft)
};

struct FolderRecord {
	std::string path;
	PathKind kind;
};

// How many outcomes there are, for the counts of pages without a record.
constexpr int kJobOutcomes = kJobNotOriginal + 1;

struct RunTally {
	// Every HTML page handled, in order, that a summary names or the offer
	// retries (or whose copy still waits): a page that went well is only
	// counted in routine, so that a run of any length keeps what its
	// failures need and no more.
	std::vector<PageRecord> pages;
	long long routine[kJobOutcomes] = {};
	long long routineRemoved = 0;  // the tags removed from the pages only counted
	std::vector<FolderRecord> unreadableFolders;
	bool nothingChosen = false;  // the dialog could not be shown, and a line said so
	std::vector<FolderRecord> unopenedPaths;  // named, neither page nor folder that opened
	bool selectionTooLarge = false;  // the dialog's choice did not fit: nothing cleaned
	JobOptions options;  // how each page of the run is cleaned
	const char* walking = nullptr;  // the folder named whose walk is under way
	PreviewRun* preview = nullptr;  // --check, --diff: each page previewed, none cleaned
	RestoreRun* restore = nullptr;  // --restore: each page's original put back
	std::deque<std::size_t> waiting;  // the pages whose copies wait in a group, in order
	std::size_t settledFrom = 0;  // pages before it hold no record a settled page left
};

// The pages handled, counted and recorded alike.
long long PageCount(const RunTally& tally);

// Between these calls the pages cleaned may wait in groups (see
// clean_group.h); each record then gets its outcome once its group is
// settled, at the latest at EndGroupedCleaning.
void BeginGroupedCleaning(RunTally* tally);
void EndGroupedCleaning();

// Runs the file job on path; a page (not a skipped non-HTML name) is kept.
JobOutcome CleanAndRecord(const char* path, RunTally* tally);

// Runs the file job on path, or on every page below it when it is a folder.
void CleanPath(const char* path, RunTally* tally);

// True when a page of the run ended with outcome.
bool HasOutcome(const RunTally& tally, JobOutcome outcome);

// Runs the job again, with the whole-tag scan, on each page that ended in
// "Error -1" or with tags left; its record then holds the new outcome. A
// page cleaned in this run is cleaned from its original, the backup its
// job left, so that it ends as the whole-tag scan alone would leave it.
void RetryWithWholeTags(RunTally* tally);

#endif
