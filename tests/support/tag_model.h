// A second, deliberately plain whole-tag scan that the tests hold the real
// one against. It walks the whole input byte by byte as one string, reads
// each span start tag with a plain attribute reader, keeps a vector of
// open spans, erases the cut tags from a copy, and walks the copy again
// while a walk cuts anything. It shares no code with strip/ and none of
// its shapes (windows, marks, held-back bytes, held copies).
#ifndef QUELLMARK_TESTS_SUPPORT_TAG_MODEL_H
#define QUELLMARK_TESTS_SUPPORT_TAG_MODEL_H

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "strip/line_ends.h"

struct TagModelRun {
	int result;           // 0, or -1 for a language tag or its closing tag that never ends
	int removed;          // opening tags cut, over every walk
	std::string text;     // the input
	std::string written;  // the cleaned bytes as the file gets them; on -1, up to the unended tag
	std::vector<std::pair<std::size_t, std::size_t>> cuts;  // the first walk's, [begin, end) in text
	int walks;            // walks made, the last of them cutting nothing
	// On -1 in the first walk: where in text the tag that never ends
	// begins; npos otherwise.
	std::size_t stopAt;
};

// The most bytes of a span start tag read from its '<'.
constexpr std::size_t kModelTagReach = 4095;

// Under kBareLfAsCrLf every LF with no CR before it in the input is
// written as CR LF; under kKeepLineEnds the bytes stay as they are.
TagModelRun ModelStripTags(std::string_view fileBytes, LineEnds lineEnds = kBareLfAsCrLf);

// Where the span start tag at text[at] ("<span" and whitespace) ends, as
// the model reads it over at most limit bytes: the index after its '>',
// or npos when it does not end; *hasLang says whether an attribute named
// lang with a value was read.
std::size_t ModelSpanTagEnd(std::string_view text, std::size_t at, std::size_t limit, bool* hasLang);

#endif
