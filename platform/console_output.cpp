// Standard output the same everywhere: the bytes as they stand, flushed at
// once, and a failure remembered rather than ending the run.
#include <cstdio>

#include "platform/output.h"

namespace {

bool gOutputFailed = false;

}  // namespace

void WriteStandardOutput(const char* bytes, std::size_t size)
{
	if (std::fwrite(bytes, 1, size, stdout) != size || std::fflush(stdout) != 0) {
		gOutputFailed = true;
		// The next report tries afresh rather than being held back by this one.
		std::clearerr(stdout);
	}
}

bool ConsoleOutputFailed()
{
	return gOutputFailed;
}
