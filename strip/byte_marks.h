// The one pass over raw input that finds every byte a scan must stop at:
// bitmaps, one bit per input byte, for the kinds of byte each scan stops
// at. The scans then step from bit to bit instead of testing every byte.
#ifndef QUELLMARK_STRIP_BYTE_MARKS_H
#define QUELLMARK_STRIP_BYTE_MARKS_H

#include <bit>
#include <cstddef>
#include <cstdint>


// The ways the marks can be made. They give the same bits; the vector
// ones are only faster.
enum MarkPath : int {
	kMarkBest,    // the fastest one this processor has
	kMarkScalar,  // plain C++, on every processor
	kMarkSse2,    // x86-64 only
	kMarkAvx2,    // x86-64 processors that have it
};

// Makes every later call that marks bytes take path. False, changing
// nothing, when this build or processor lacks it.
bool UseMarkPath(MarkPath path);

// The path the marks take now (never kMarkBest).
MarkPath CurrentMarkPath();

// "scalar", "SSE2", "AVX2" or "best", for reports.
const char* MarkPathName(MarkPath path);

// Words of marks for size bytes.
inline std::size_t MarkWords(std::size_t size)
{
	return (size + 63) / 64;
}

// The marks the line scan steps by, in one pass. Bit i of events is set
// when bytes[i] is '<' and the bytes after it are 's' or 'S', or '/' and
// then 's' or 'S', or as much of that as [0, size) holds: any other '<'
// whose two bytes after it are in its piece begins no span tag. With bareLineFeeds, events also marks every LF with
// no CR before it in [0, size). lineFeeds marks every LF. Bits past size
// are clear.
void MarkTagStarts(const char* bytes, std::size_t size, std::uint64_t* events, std::uint64_t* lineFeeds,
    bool bareLineFeeds);

// How many positions in [from, to) are marked.
std::size_t CountMarks(const std::uint64_t* marks, std::size_t from, std::size_t to);

// The marks of [from, to), bit 0 for from; to - from is 1 to 64 and to is
// at most the size the marks were made for.
inline std::uint64_t MarksBetween(const std::uint64_t* marks, std::size_t from, std::size_t to)
{
	std::size_t word = from / 64;
	std::size_t shift = from % 64;
	std::uint64_t bits = marks[word] >> shift;
	if (shift != 0 && (to - 1) / 64 != word)
		bits |= marks[word + 1] << (64 - shift);
	std::size_t n = to - from;
	return n == 64 ? bits : bits & ((std::uint64_t{1} << n) - 1);
}

// The first marked position in [from, size), or size when there is none.
inline std::size_t NextMark(const std::uint64_t* marks, std::size_t from, std::size_t size)
{
	if (from >= size)
		return size;
	std::size_t word = from / 64;
	std::uint64_t bits = marks[word] & (~std::uint64_t{0} << (from % 64));
	std::size_t words = MarkWords(size);
	while (bits == 0) {
		if (++word == words)
			return size;
		bits = marks[word];
	}
	return word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
}

#endif
