// Copies an HTML text from one text stream to another, removing every
// opening tag that begins with "<span lang=" and the "</span>" that closes
// it. Every other byte is copied unchanged.
#ifndef QUELLMARK_STRIP_STRIP_SPANS_H
#define QUELLMARK_STRIP_STRIP_SPANS_H

#include <cstddef>
#include <cstdint>

struct TextStream;

// Run results other than 0 and the streams' positive error codes.
constexpr int kStripTagUnended = -1;  // a tag to remove has no '>' in its piece
constexpr int kStripTooDeep = -2;     // more open spans than memory holds

// One piece of input in the line buffer. Cuts are made by leaving a gap:
// the held text is bytes[0, kept) followed by bytes[scan, length), so
// removing a tag costs nothing and keeping a byte moves it once.
struct HeldPiece {
	char* bytes;
	std::size_t length;
	std::size_t scan;
	std::size_t kept;
};

// Removes the tag that starts at the scan position, through its first '>'
// under the lead-byte rule. Returns 0, or kStripTagUnended with the piece
// unchanged when the piece ends before a '>'.
int CutTag(HeldPiece* piece);

// Returns 0 when the whole input was copied, kStripTagUnended,
// kStripTooDeep, or the positive error code of a failed read or write.
// *removedCount rises by one for each opening tag removed.
int StripSpans(TextStream* input, TextStream* output, std::int64_t* removedCount);

#endif
