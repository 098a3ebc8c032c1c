// One scan from a reader into a writer, both closed after it: the result
// a caller acts on includes what went wrong at either close.
#ifndef QUELLMARK_FILEJOB_SCAN_AND_CLOSE_H
#define QUELLMARK_FILEJOB_SCAN_AND_CLOSE_H

#include <cstdint>

#include "strip/line_ends.h"

struct BlockReader;
struct BlockWriter;
struct StripStop;

// Runs the whole-tag scan, or the line scan (stop, when given, says where
// and why it stopped), from input into output, adding the tags removed to
// *removed, and closes both. Returns the scan's result, else the writer's
// close error (the last bytes leave only at close: a cut-short copy must
// never be used), else the reader's. ENOMEM when either is null, as an
// open without memory leaves it; the other is closed all the same.
int ScanAndClose(bool wholeTags, LineEnds lineEnds, BlockReader* input, BlockWriter* output,
    std::int64_t* removed, StripStop* stop = nullptr);

#endif
