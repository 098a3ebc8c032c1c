// A second, deliberately plain whole-tag scan that the tests hold the real
// one against. It decodes the whole input, reads it as a list of HTML
// tokens (text, tags with their attributes, comments, declarations, the
// contents of script and style), then walks the tags with a vector of open
// spans and erases the cut ones from a copy. It shares no code with strip/
// and none of its shapes (blocks, states, hold, replay).
#ifndef QUELLMARK_TESTS_SUPPORT_TAG_MODEL_H
#define QUELLMARK_TESTS_SUPPORT_TAG_MODEL_H

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "strip/line_ends.h"

struct TagModelRun {
	int result;           // 0, or -1 for a tag, comment or declaration that never ends
	int removed;          // opening tags cut
	std::string text;     // the input as the walk read it
	std::string written;  // the cleaned text; on -1, what precedes the unended part
	std::size_t unendedAt;  // on -1: where in text the part that never ends begins
	std::vector<std::pair<std::size_t, std::size_t>> cuts;  // [begin, end) in text
	LineEnds lineEnds;
};

// Under kBareLfAsCrLf the walk reads the input as text mode does (LF line
// ends) and every LF is written as CR LF; under kKeepLineEnds it reads the
// bytes as they are, CR and LF alike being whitespace in a tag, and
// writes them so.
TagModelRun ModelStripTags(std::string_view fileBytes, LineEnds lineEnds = kBareLfAsCrLf);

// Text of the walk as the file gets it.
std::string AsWritten(const TagModelRun& run, const std::string& text);

#endif
