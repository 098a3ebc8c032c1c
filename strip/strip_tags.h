// Copies an HTML page from raw input to raw output, removing every
// language span: a "<span" tag with whitespace after its name and an
// attribute named lang, wherever its line ends fall, with the "</span" tag
// that closes it. Tags are HTML tags: '>' in a quoted value ends none, and
// comments, declarations and the contents of script and style are text.
// Every other byte is copied unchanged; a line feed without a carriage
// return before it stays as it is, or is written as CR LF, as the caller's
// LineEnds say.
#ifndef QUELLMARK_STRIP_STRIP_TAGS_H
#define QUELLMARK_STRIP_STRIP_TAGS_H

#include <cstddef>
#include <cstdint>

#include "strip/line_ends.h"

struct BlockReader;
struct BlockWriter;

// The most of a tag held in memory while its fate is open; the rest of a
// longer one is read again from the input.
constexpr std::size_t kTagHoldSize = 8 * 1024;

// Returns 0 when the whole input was copied; kStripTagUnended when a tag,
// comment or declaration (or a quoted value in a tag) never ends;
// kStripOutOfMemory; or the positive error code of a failed write (first),
// read or seek. *removedCount rises by one for each opening tag removed.
// The input is read from its first byte: a tag read again is found at the
// same offset of it.
int StripTags(BlockReader* input, BlockWriter* output, LineEnds lineEnds, std::int64_t* removedCount);

// StripTags holding at most holdLimit bytes of a tag (up to kTagHoldSize),
// so that the reading again can be made to happen.
int StripTagsHolding(BlockReader* input, BlockWriter* output, LineEnds lineEnds,
    std::int64_t* removedCount, std::size_t holdLimit);

#endif
