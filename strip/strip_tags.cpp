// Drives the tag scanner over a text stream: one block of text at a time
// in, every kept byte out as the scanner hands it on. The driver also knows
// where in the input each block began, so that a long tag the scanner could
// not hold can be read again.
#include "strip/strip_tags.h"

#include <cerrno>

#include "platform/text_stream.h"
#include "strip/strip_spans.h"
#include "strip/tag_scanner.h"

namespace {

constexpr std::size_t kScanBlockSize = 64 * 1024;
constexpr std::size_t kReplaySize = 4096;

// Buffers for the whole program, reused by every run.
char gScanBlock[kScanBlockSize];
char gTagHold[kTagHoldSize];
char gReplay[kReplaySize];

struct TagRun {
	TextStream* input;
	TextStream* output;
	// The block in which the held tag began: its input offset, and its
	// first byte as the scanner counts.
	std::int64_t anchorOffset;
	std::int64_t anchorPosition;
};

void KeepToOutput(void* context, const char* bytes, std::size_t size)
{
	WriteText(static_cast<TagRun*>(context)->output, bytes, size);
}

// Reads the text from the anchor again, writes its bytes [from, to) and
// goes back to where reading was.
int ReplayFromInput(void* context, std::int64_t from, std::int64_t to)
{
	auto* run = static_cast<TagRun*>(context);
	std::int64_t resume = TextStreamOffset(run->input);
	int error = SeekTextStream(run->input, run->anchorOffset);
	if (error != 0)
		return error;
	for (std::int64_t at = run->anchorPosition; at < to;) {
		std::int64_t left = to - at;
		std::size_t want = left < static_cast<std::int64_t>(kReplaySize) ? static_cast<std::size_t>(left) : kReplaySize;
		std::size_t got = ReadTextBlock(run->input, gReplay, want);
		if (got == 0) {
			// The input is shorter than it was: it changed under the run.
			error = TextStreamError(run->input);
			return error != 0 ? error : EIO;
		}
		std::int64_t end = at + static_cast<std::int64_t>(got);
		if (end > from) {
			std::int64_t skip = from > at ? from - at : 0;
			WriteText(run->output, gReplay + skip, got - static_cast<std::size_t>(skip));
		}
		at = end;
	}
	return SeekTextStream(run->input, resume);
}

int ScanInput(TagScanner* scanner, TagRun* run, std::int64_t* removedCount)
{
	const TagScanSink sink{KeepToOutput, ReplayFromInput, run};
	std::int64_t position = 0;
	for (;;) {
		std::int64_t offset = TextStreamOffset(run->input);
		std::size_t got = ReadTextBlock(run->input, gScanBlock, kScanBlockSize);
		if (got == 0) {
			// A read error is no end of input: the copy would be cut short.
			int error = TextStreamError(run->input);
			if (error != 0)
				return error;
			int result = FinishTagScan(scanner, &sink);
			return result != 0 ? result : TextStreamError(run->output);
		}
		int result = ScanTagBlock(scanner, gScanBlock, got, &sink, removedCount);
		if (result != 0)
			return result;
		if (PendingTagStart(scanner) >= position) {
			run->anchorOffset = offset;
			run->anchorPosition = position;
		}
		position += static_cast<std::int64_t>(got);
		int error = TextStreamError(run->output);
		if (error != 0)
			return error;
	}
}

}  // namespace

int StripTagsHolding(TextStream* input, TextStream* output, std::int64_t* removedCount,
    std::size_t holdLimit)
{
	TagScanner scanner;
	StartTagScan(&scanner, gTagHold, holdLimit < kTagHoldSize ? holdLimit : kTagHoldSize);
	TagRun run{input, output, 0, 0};
	int result = ScanInput(&scanner, &run, removedCount);
	EndTagScan(&scanner);
	return result;
}

int StripTags(TextStream* input, TextStream* output, std::int64_t* removedCount)
{
	return StripTagsHolding(input, output, removedCount, kTagHoldSize);
}
