// The shortest edit script between two texts taken as lines (Myers' O(ND)
// algorithm in its linear-space form). A line runs through its LF, which
// belongs to it, so lines that differ only in their line ends differ.
#ifndef QUELLMARK_DIFF_LINE_DIFF_H
#define QUELLMARK_DIFF_LINE_DIFF_H

#include <cstddef>
#include <vector>

struct TextLine {
	const char* bytes;
	std::size_t size;  // the LF included; the last line may have none
};

// The lines of text[0, size): each through its LF, and the bytes after
// the last LF as one more line when there are any.
std::vector<TextLine> SplitLines(const char* text, std::size_t size);

// Which lines of a are deleted and which lines of b are inserted; the
// unmarked lines of both, taken in order, pair up as equal lines, and no
// script with fewer marks turns a into b.
struct LineEdits {
	std::vector<char> deleted;   // one per line of a
	std::vector<char> inserted;  // one per line of b
};

LineEdits DiffLines(const std::vector<TextLine>& a, const std::vector<TextLine>& b);

#endif
