// libFuzzer target: every input is a page. StripSpans must agree with the
// model and take out nothing but language tags, whatever the bytes, the
// read sizes, a read failing partway or a disk filling up.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/strip_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	std::string problem = CheckStripSpans(
	    std::string_view(reinterpret_cast<const char*>(data), size));
	if (!problem.empty()) {
		std::fprintf(stderr, "%s\n", problem.c_str());
		std::abort();
	}
	return 0;
}
