// Holds StripSpans, run over memory, against the model and against the
// tag-removal check and its flag for span tags of other forms (and StripTags
// against its own model), under either line-end rule: once as the bytes
// stand, once with a read that fails
// partway, once with a disk that fills up. Shared by the unit tests and the
// fuzz target, so that whatever the fuzzer finds can become a unit test.
#ifndef QUELLMARK_TESTS_SUPPORT_STRIP_CHECK_H
#define QUELLMARK_TESTS_SUPPORT_STRIP_CHECK_H

#include <cstddef>
#include <string>
#include <string_view>

#include "strip/line_ends.h"

// Inputs nesting deeper than this pass unchecked: the model recurses.
constexpr std::size_t kCheckedDepth = 20000;

// An empty text when every check holds under both line-end rules, the
// marks made every way this processor has; otherwise what went wrong.
std::string CheckStripSpans(std::string_view fileBytes);
std::string CheckStripSpans(std::string_view fileBytes, LineEnds lineEnds);

// The same for StripTags, against the whole-tag model.
std::string CheckStripTags(std::string_view fileBytes);
std::string CheckStripTags(std::string_view fileBytes, LineEnds lineEnds);

// The properties a site relies on, under both line-end rules: what a run
// that takes every offer makes of the page holds no language tag that
// either scan removes, so a second run of either scan changes nothing;
// and where the line scan cleans the page whole, the whole-tag scan gives
// the same bytes. Empty when they hold, or when the page cannot be
// cleaned whole.
std::string CheckRunProperties(std::string_view fileBytes);

#endif
