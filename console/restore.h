// --restore: each page's original put back, a total, and the pages left
// as they are.
#ifndef QUELLMARK_CONSOLE_RESTORE_H
#define QUELLMARK_CONSOLE_RESTORE_H

#include "console/run_tally.h"

// The counts, then each page left as it is with its word, and each folder
// or path that could not be read.
void PrintRestoreSummary(const RunTally& tally);

// 0 when every page with a backup got its original back (or would, in a
// check) and every folder was read, else 1.
int RestoreExitStatus(const RunTally& tally);

#endif
