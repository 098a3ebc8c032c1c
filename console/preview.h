// --check and --diff: what a run with --yes would do, with nothing done.
#ifndef QUELLMARK_CONSOLE_PREVIEW_H
#define QUELLMARK_CONSOLE_PREVIEW_H

#include "console/run_tally.h"

// The line that closes a preview: how many pages would change and lose how
// many tags, how many have none, how many a run could not clean.
void PrintPreviewTotal(const RunTally& tally);

// 0 when no page would change and every page and folder was read, else 1.
int PreviewExitStatus(const RunTally& tally);

#endif
