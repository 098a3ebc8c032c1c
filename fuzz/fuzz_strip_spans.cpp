// libFuzzer target: every input is a page. StripSpans must agree with the
// model and take out nothing but language tags, and StripTags with the
// whole-tag model, under either rule for line ends, whatever the bytes, the
// read sizes, a read failing partway or a disk filling up; and what a run
// makes of the page must hold no language tag, as a second run and a
// check find.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/strip_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	std::string_view page(reinterpret_cast<const char*>(data), size);
	std::string problem = CheckStripSpans(page);
	if (problem.empty())
		problem = CheckStripTags(page);
	if (problem.empty())
		problem = CheckRunProperties(page);
	if (!problem.empty()) {
		std::fprintf(stderr, "%s\n", problem.c_str());
		std::abort();
	}
	return 0;
}
