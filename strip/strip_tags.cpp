// Drives the tag scanner over the raw blocks of the reader: each block in
// whole, every kept byte out as the scanner hands it on. The scanner counts
// input bytes, so a long tag the hold let go of is read again at the same
// offsets of the input. Whether an LF goes out as CR LF is a matter of the
// input byte before it, which for a run at the start of a block is the
// last byte of the block before. Most pages have no such LF at all: a
// block found to hold none hands its runs on as they are, with no search
// for LFs in every run.
#include "strip/strip_tags.h"

#include <cstdint>

#include "strip/block_reader.h"
#include "strip/block_writer.h"
#include "strip/byte_marks.h"
#include "strip/scan_core.h"
#include "strip/strip_spans.h"
#include "strip/tag_scanner.h"

namespace {

// The hold for the whole program, reused by every run.
char gTagHold[kTagHoldSize];

// The marks rows of a block; the line ends' two only under the rule that
// writes bare LFs as CR LF.
constexpr std::size_t kLessThanRow = 0;
constexpr std::size_t kStopRow = 1;
constexpr std::size_t kDelimiterRow = 2;
constexpr std::size_t kLineFeedRow = 3;
constexpr std::size_t kCarriageReturnRow = 4;

struct TagRun {
	ScanCore core;
	TagMarkRows marks;
	const char* window;  // the block the scanner is on
	char beforeWindow;   // the input byte before it, '\0' at the start
	bool changesLineEnds;  // the block holds an LF that goes out as CR LF
};

struct Replay {
	const ScanCore* core;
	char before;
	bool first;  // the byte before the replayed ones, read to know it
};

int ScanInput(TagScanner* scanner, TagRun* run);
void MarkBlock(TagRun* run, const char* bytes, std::size_t size);
void KeepToOutput(void* context, const char* bytes, std::size_t size);
int ReplayFromInput(void* context, std::int64_t from, std::int64_t to);
int TakeReplayed(void* context, const char* bytes, std::size_t size);

}  // namespace

int StripTags(BlockReader* input, BlockWriter* output, LineEnds lineEnds, std::int64_t* removedCount)
{
	return StripTagsHolding(input, output, lineEnds, removedCount, kTagHoldSize);
}

int StripTagsHolding(BlockReader* input, BlockWriter* output, LineEnds lineEnds,
    std::int64_t* removedCount, std::size_t holdLimit)
{
	TagRun run{};
	bool marksLineEnds = lineEnds == kBareLfAsCrLf;
	if (!StartScan(&run.core, input, output, lineEnds, removedCount, marksLineEnds ? 5 : 3))
		return kStripOutOfMemory;
	run.marks = TagMarkRows{
	    .lessThans = MarkRow(&run.core, kLessThanRow),
	    .stops = MarkRow(&run.core, kStopRow),
	    .delimiters = MarkRow(&run.core, kDelimiterRow),
	    .lineFeeds = marksLineEnds ? MarkRow(&run.core, kLineFeedRow) : nullptr,
	    .carriageReturns = marksLineEnds ? MarkRow(&run.core, kCarriageReturnRow) : nullptr,
	};
	TagScanner scanner;
	StartTagScan(&scanner, gTagHold, holdLimit < kTagHoldSize ? holdLimit : kTagHoldSize);
	int result = ScanInput(&scanner, &run);
	EndTagScan(&scanner);
	EndScan(&run.core);
	return result;
}

namespace {

int ScanInput(TagScanner* scanner, TagRun* run)
{
	const TagScanSink sink{.keep = KeepToOutput, .replay = ReplayFromInput, .context = run};
	for (;;) {
		RawWindow window = ReadNextBlock(run->core.input);
		if (window.size > 0) {
			run->window = window.bytes;
			MarkBlock(run, window.bytes, window.size);
			int failure = ScanTagBlock(scanner, window.bytes, window.size, &sink, run->core.removed, &run->marks);
			if (failure != 0 || BlockWriterError(run->core.output) != 0)
				return RunResult(&run->core, failure);
			run->beforeWindow = window.bytes[window.size - 1];
		}
		if (window.last)
			break;
	}
	// A read error is no end of input: the copy would be cut short, and a
	// tag open there says nothing.
	if (BlockReaderError(run->core.input) != 0)
		return RunResult(&run->core, 0);
	return RunResult(&run->core, FinishTagScan(scanner, &sink));
}

void MarkBlock(TagRun* run, const char* bytes, std::size_t size)
{
	MarkTagBytes(bytes, size, run->marks);
	run->changesLineEnds = run->marks.lineFeeds != nullptr &&
	    HoldsBareLineFeed(run->core.lineEnds, run->marks.lineFeeds, run->marks.carriageReturns, size,
	        run->beforeWindow);
}

void KeepToOutput(void* context, const char* bytes, std::size_t size)
{
	auto* run = static_cast<TagRun*>(context);
	// The hold starts with the tag's '<'; a run of the block has its
	// previous byte before it, but the first one.
	bool inWindow = bytes != gTagHold;
	if (inWindow && !run->changesLineEnds) {
		WriteOutput(run->core.output, bytes, size);
		return;
	}
	char before = !inWindow ? '\0' : bytes == run->window ? run->beforeWindow : bytes[-1];
	WriteOutputLines(run->core.output, bytes, size, before, run->core.lineEnds);
}

int ReplayFromInput(void* context, std::int64_t from, std::int64_t to)
{
	auto* run = static_cast<TagRun*>(context);
	Replay replay{.core = &run->core, .before = '\0', .first = from > 0};
	return ReadBytesAgain(run->core.input, from > 0 ? from - 1 : from, to, TakeReplayed, &replay);
}

int TakeReplayed(void* context, const char* bytes, std::size_t size)
{
	auto* replay = static_cast<Replay*>(context);
	if (replay->first) {
		replay->first = false;
		replay->before = bytes[0];
		++bytes;
		--size;
	}
	if (size > 0) {
		WriteOutputLines(replay->core->output, bytes, size, replay->before, replay->core->lineEnds);
		replay->before = bytes[size - 1];
	}
	return 0;
}

}  // namespace
