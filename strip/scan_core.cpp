#include "strip/scan_core.h"

#include <bit>

#include "strip/block_reader.h"
#include "strip/block_writer.h"
#include "strip/byte_marks.h"
#include "strip/run_buffers.h"

bool StartScan(ScanCore* core, BlockReader* input, BlockWriter* output, LineEnds lineEnds,
    std::int64_t* removed, std::size_t markRows)
{
	std::size_t words = MarkWords(WindowCapacity(input));
	std::size_t size = markRows * words * sizeof(std::uint64_t);
	auto* marks = static_cast<std::uint64_t*>(TakeRunBuffer(size));
	if (marks == nullptr)
		return false;
	*core = ScanCore{
	    .input = input,
	    .output = output,
	    .lineEnds = lineEnds,
	    .removed = removed,
	    .marks = marks,
	    .markWords = words,
	    .marksSize = size,
	};
	return true;
}

void EndScan(ScanCore* core)
{
	GiveBackRunBuffer(core->marks, core->marksSize);
	core->marks = nullptr;
}

int RunResult(const ScanCore* core, int failure)
{
	int written = BlockWriterError(core->output);
	if (written != 0)
		return written;
	if (failure != 0)
		return failure;
	return BlockReaderError(core->input);
}

// An LF is bare when the input byte before it, in the window or before
// it, is no CR: only the marked LFs are looked at, a word of marks at a
// time.
bool HoldsBareLineFeed(LineEnds lineEnds, const std::uint64_t* lineFeeds, const char* bytes,
    std::size_t size, char before)
{
	if (lineEnds != kBareLfAsCrLf)
		return false;
	for (std::size_t w = 0; w < MarkWords(size); ++w) {
		for (std::uint64_t bits = lineFeeds[w]; bits != 0; bits &= bits - 1) {
			std::size_t at = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
			if (WritesCrLf(lineEnds, bytes, at, before))
				return true;
		}
	}
	return false;
}
