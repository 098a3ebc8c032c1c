// The lines that close a run of several pages, and its exit status.
#ifndef QUELLMARK_CONSOLE_SUMMARY_H
#define QUELLMARK_CONSOLE_SUMMARY_H

#include "console/run_tally.h"

constexpr int kExitAllCleaned = 0;   // every page cleaned or clean already; or N
constexpr int kExitNotCleaned = 1;   // a page or folder could not be cleaned
constexpr int kExitWrongOption = 2;

// One stable word per outcome, for the summary: "open-failed",
// "unended-tag", ... A value without its own word gives "failed".
const char* OutcomeWord(JobOutcome outcome);

// The counts and each page that was not cleaned with its word, then
// "\n\n"; printed only when the run handled more than one page.
void PrintSummary(const RunTally& tally);

// A page the line scan changed that kept language tags: it has a backup.
bool IsPartlyCleaned(const PageRecord& page);
long long CountPartlyCleaned(const RunTally& tally);

// The run's pages that ended in outcome; those that ended in a failure.
long long CountOf(const RunTally& tally, JobOutcome outcome);
long long CountFailures(const RunTally& tally);

int ExitStatusOf(const RunTally& tally);

// The lines a closing summary of any kind holds: each page whose outcome
// failed names, as "what (word): path"; each folder not read and each
// path not opened.
void ListFailedPages(const RunTally& tally, bool (*failed)(JobOutcome), const char* what);
void ListPathsNotReached(const RunTally& tally);

// kExitNotCleaned where anything was not reached, nothing was chosen or
// a page's outcome failed, else kExitAllCleaned.
int ExitStatusUnder(const RunTally& tally, bool (*failed)(JobOutcome));

#endif
