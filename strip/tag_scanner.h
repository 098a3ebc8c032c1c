// The whole-tag scan as a state machine that is fed one block of text at a
// time and hands on every byte it keeps as it goes. A tag may run over any
// number of blocks and lines: the scanner holds only the start of a span tag
// whose fate is still open, up to a fixed size, and asks for the rest to be
// read again when such a tag turns out to stay. Line ends mean nothing to
// it (CR and LF are whitespace in a tag), so it works the same on text read
// in text mode and on raw bytes.
#ifndef QUELLMARK_STRIP_TAG_SCANNER_H
#define QUELLMARK_STRIP_TAG_SCANNER_H

#include <cstddef>
#include <cstdint>

#include "strip/byte_marks.h"
#include "strip/span_levels.h"

// Where the scanner's kept bytes go. replay hands on again input bytes
// [from, to), counted from the first byte fed, that the hold let go of;
// it returns 0 or an error code.
struct TagScanSink {
	void (*keep)(void* context, const char* bytes, std::size_t size);
	int (*replay)(void* context, std::int64_t from, std::int64_t to);
	void* context;
};

struct TagScanner {
	SpanLevels levels;

	// The tag that may still be cut: where its '<' is, and its first bytes
	// when it began in an earlier block.
	char* hold;
	std::size_t holdLimit;
	std::size_t held;
	std::int64_t pendingStart;  // -1 when no tag's fate is open
	std::int64_t fed;           // bytes fed before the current block

	unsigned char state;
	unsigned char fate;          // of the current tag
	unsigned char element;       // names still possible, then the one it is
	unsigned char nameLength;
	unsigned char langMatched;   // bytes of "lang" the attribute name matched
	unsigned char quote;
	unsigned char rawMatched;    // bytes of the end of script or style matched
	unsigned char dashes;        // '-' right before the scan, in a comment
	bool endTag;
	bool spaceAfterName;
	bool selfClosing;
};

// holdLimit bytes of hold are the caller's, for the scanner's whole run.
void StartTagScan(TagScanner* scanner, char* hold, std::size_t holdLimit);

// Scans the next block. Returns 0, kStripOutOfMemory, or a replay's error.
// *removedCount rises by one for each opening language tag cut. marks are
// the block's as MarkTagBytes makes them (line ends aside): the scan steps
// from mark to mark through text and through most tags instead of
// testing every byte.
int ScanTagBlock(TagScanner* scanner, const char* bytes, std::size_t size,
    const TagScanSink* sink, std::int64_t* removedCount, const TagMarkRows* marks);

// At the end of input: 0, kStripTagUnended for a tag, comment or
// declaration that never ended, or a replay's error.
int FinishTagScan(TagScanner* scanner, const TagScanSink* sink);

// Frees the levels; the scanner may be started again.
void EndTagScan(TagScanner* scanner);

// For the line scan, of a "<span" tag with whitespace after its name whose
// '<' is bytes[0]: true when the whole-tag scan could take it for a
// language span, as it has an attribute named lang or does not end within
// size bytes. Else *end is the index after its '>'.
bool MayBeLanguageSpan(const char* bytes, std::size_t size, std::size_t* end);

#endif
