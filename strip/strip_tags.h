// Copies an HTML page from raw input to raw output, removing every
// language span as span_tag.h defines it, wherever its line ends fall,
// with the "</span" tag that closes it. Every other byte is copied
// unchanged; a line feed without a carriage return before it stays as it
// is, or is written as CR LF, as the caller's LineEnds say.
#ifndef QUELLMARK_STRIP_STRIP_TAGS_H
#define QUELLMARK_STRIP_STRIP_TAGS_H

#include <cstddef>
#include <cstdint>

#include "strip/line_ends.h"

struct BlockReader;
struct BlockWriter;

// Returns 0 when the whole input was copied; kStripTagUnended when a
// language tag, or the closing tag of one, does not end; kStripOutOfMemory;
// or the positive error code of a failed write (first) or read.
// *removedCount rises by one for each opening tag removed. A copy in which
// a cut joined bytes into a new language tag is scanned again, so the copy
// holds none.
int StripTags(BlockReader* input, BlockWriter* output, LineEnds lineEnds, std::int64_t* removedCount);

#endif
