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

struct TagModelRun {
	int result;           // 0, or -1 for a tag, comment or declaration that never ends
	int removed;          // opening tags cut
	std::string text;     // the input as text mode reads it (LF line ends)
	std::string written;  // the cleaned text; on -1, what precedes the unended part
	std::size_t unendedAt;  // on -1: where in text the part that never ends begins
	std::vector<std::pair<std::size_t, std::size_t>> cuts;  // [begin, end) in text
};

TagModelRun ModelStripTags(std::string_view fileBytes);

#endif
