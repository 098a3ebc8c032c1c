// Copies an HTML page from raw input to raw output, removing every opening
// tag that begins with "<span lang=" and ends on its line, and the
// "</span>" that closes it: the fast form of the rule of span_tag.h.
// Every other byte is copied unchanged; a line feed without a carriage
// return before it stays as it is, or is written as CR LF, as the caller's
// LineEnds say.
#ifndef QUELLMARK_STRIP_STRIP_SPANS_H
#define QUELLMARK_STRIP_STRIP_SPANS_H

#include <cstddef>
#include <cstdint>

#include "strip/line_ends.h"

struct BlockReader;
struct BlockWriter;

// Run results other than 0 and the streams' positive error codes.
constexpr int kStripTagUnended = -1;   // a tag to remove has no '>' in its piece
constexpr int kStripOutOfMemory = -2;  // more open spans than memory holds

// Why a run ended with kStripTagUnended.
enum StripStopCause : int {
	kStopNone = 0,
	kStopTagPastLine,     // the tag goes on past the end of its line
	kStopTagInLongLine,   // a line over 4,095 bytes is split inside the tag
	kStopTagAtInputEnd,   // the input ends inside the tag
};

struct StripStop {
	std::int64_t line;  // 1-based line of the input the tag begins on; 0 for none
	int cause;          // a StripStopCause
	// A "<span" and whitespace not of the "<span lang=" form was met with a
	// lang attribute or past its piece's end, a cut changed such a tag, or
	// a cut joined "<" and the start of "span" to what follows it: the copy
	// may hold a language span that only the whole-tag scan removes.
	bool otherSpanForm;
};

// Reads input to its end or to the first failure and writes the cleaned
// copy. Returns 0, kStripTagUnended, kStripOutOfMemory, or the positive
// code of a failed write (first) or read. *removedCount rises by one for
// each opening tag removed. A piece (one text-mode line read, at most
// 4,095 bytes) is output only once it is scanned whole, so a run that
// fails leaves the pieces before the failing one. *stop, when given, says
// where and why a run ended with kStripTagUnended, and whether the copy
// may hold other language spans.
int StripSpans(BlockReader* input, BlockWriter* output, LineEnds lineEnds, std::int64_t* removedCount,
    StripStop* stop = nullptr);

#endif
