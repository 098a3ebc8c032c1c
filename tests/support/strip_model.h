// A second, deliberately plain stripper that the tests hold the real one
// against. It decodes the whole input first, cuts it into the pieces a line
// read of 4,096 would give, and walks them with one call per open span,
// erasing cut tags from a string; a language tag ends where the whole-tag
// model's attribute reader says. Slow and obvious on purpose: it shares no
// code with strip/ and none of its shortcuts (gap buffer, level stack,
// skipping to the next '<').
#ifndef QUELLMARK_TESTS_SUPPORT_STRIP_MODEL_H
#define QUELLMARK_TESTS_SUPPORT_STRIP_MODEL_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "strip/line_ends.h"

struct ModelRun {
	int result;           // 0, or -1 for a tag to remove without its '>'
	int removed;          // opening tags removed
	std::string written;  // the pieces written, LF line ends as read
	std::size_t depth;    // the deepest nesting met
	std::string bytes;    // written as the file gets it, line ends by the rule
};

// What text-mode reading makes of file bytes: each CR LF pair becomes LF.
std::string DecodeTextMode(std::string_view bytes);

// What text-mode writing makes of text: each LF becomes CR LF.
std::string EncodeTextMode(std::string_view text);

// The pieces line reads of size 4,096 give: through each LF, and at most
// 4,095 bytes.
std::vector<std::string> CutIntoPieces(std::string_view text);

// Cleans file bytes as the program should, writing the line ends as
// lineEnds says: each LF as CR LF, or each as it was in the file (a cut
// never takes an LF, so the k-th LF written is the k-th of the file).
// Nesting deeper than maxDepth is not modelled (the walk recurses): the
// run then ends with depth above maxDepth and nothing else of it is to be
// trusted.
ModelRun ModelStrip(std::string_view fileBytes, LineEnds lineEnds = kBareLfAsCrLf,
    std::size_t maxDepth = 20000);

#endif
