// Drives the tag scanner over the raw blocks of the reader: each block in
// whole, every kept byte out as the scanner hands it on. The scanner counts
// input bytes, so a long tag the hold let go of is read again at the same
// offsets of the input. A bare LF goes out as CR LF; whether an LF is bare
// is a matter of the input byte before it, which for a run at the start of
// a block is the last byte of the block before. Most pages have no bare
// LF at all: a block found to hold none hands its runs on as they are,
// with no search for LFs in every run.
#include "strip/strip_tags.h"

#include <cstdint>

#include "strip/block_reader.h"
#include "strip/block_writer.h"
#include "strip/byte_marks.h"
#include "strip/run_buffers.h"
#include "strip/strip_spans.h"
#include "strip/tag_scanner.h"

namespace {

// The hold for the whole program, reused by every run.
char gTagHold[kTagHoldSize];

struct TagRun {
	BlockReader* input;
	BlockWriter* output;
	const char* window;  // the block the scanner is on
	char beforeWindow;   // the input byte before it, '\0' at the start
	bool bareLineFeeds;  // the block holds an LF with no CR before it
	std::uint64_t* lessThans;        // marks of the block's '<', for the scanner
	std::uint64_t* lineFeeds;        // marks of the block's LF
	std::uint64_t* carriageReturns;  // marks of the block's CR
};

// An LF is bare when the input byte before it, in the block or before it,
// is no CR: a test of whole words of marks, with no stop at every line.
bool MarkBlock(TagRun* run, const char* bytes, std::size_t size)
{
	const char values[3] = {'<', '\n', '\r'};
	std::uint64_t* const marks[3] = {run->lessThans, run->lineFeeds, run->carriageReturns};
	MarkThreeBytes(bytes, size, values, marks);
	std::uint64_t carry = run->beforeWindow == '\r' ? 1 : 0;
	for (std::size_t w = 0; w < MarkWords(size); ++w) {
		std::uint64_t followsCr = (run->carriageReturns[w] << 1) | carry;
		if ((run->lineFeeds[w] & ~followsCr) != 0)
			return true;
		carry = run->carriageReturns[w] >> 63;
	}
	return false;
}

void KeepToOutput(void* context, const char* bytes, std::size_t size)
{
	auto* run = static_cast<TagRun*>(context);
	// The hold starts with the tag's '<'; a run of the block has its
	// previous byte before it, but the first one.
	bool inWindow = bytes != gTagHold;
	if (inWindow && !run->bareLineFeeds) {
		WriteOutput(run->output, bytes, size);
		return;
	}
	char before = !inWindow ? '\0' : bytes == run->window ? run->beforeWindow : bytes[-1];
	WriteOutputLines(run->output, bytes, size, before);
}

struct Replay {
	BlockWriter* output;
	char before;
	bool first;  // the byte before the replayed ones, read to know it
};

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
		WriteOutputLines(replay->output, bytes, size, replay->before);
		replay->before = bytes[size - 1];
	}
	return 0;
}

int ReplayFromInput(void* context, std::int64_t from, std::int64_t to)
{
	auto* run = static_cast<TagRun*>(context);
	Replay replay{run->output, '\0', from > 0};
	return ReadBytesAgain(run->input, from > 0 ? from - 1 : from, to, TakeReplayed, &replay);
}

int ScanInput(TagScanner* scanner, TagRun* run, std::int64_t* removedCount)
{
	const TagScanSink sink{KeepToOutput, ReplayFromInput, run};
	for (;;) {
		RawWindow window = ReadNextBlock(run->input);
		if (window.size > 0) {
			run->window = window.bytes;
			run->bareLineFeeds = MarkBlock(run, window.bytes, window.size);
			int result = ScanTagBlock(scanner, window.bytes, window.size, &sink, removedCount,
			    run->lessThans);
			if (result == 0)
				result = BlockWriterError(run->output);
			if (result != 0)
				return result;
			run->beforeWindow = window.bytes[window.size - 1];
		}
		if (window.last)
			break;
	}
	// A read error is no end of input: the copy would be cut short.
	int error = BlockReaderError(run->input);
	if (error != 0)
		return error;
	int result = FinishTagScan(scanner, &sink);
	return result != 0 ? result : BlockWriterError(run->output);
}

}  // namespace

int StripTagsHolding(BlockReader* input, BlockWriter* output, std::int64_t* removedCount,
    std::size_t holdLimit)
{
	std::size_t words = MarkWords(WindowCapacity(input));
	std::size_t marksSize = 3 * words * sizeof(std::uint64_t);
	auto* marks = static_cast<std::uint64_t*>(TakeRunBuffer(marksSize));
	if (marks == nullptr)
		return kStripOutOfMemory;
	TagScanner scanner;
	StartTagScan(&scanner, gTagHold, holdLimit < kTagHoldSize ? holdLimit : kTagHoldSize);
	TagRun run{input, output, nullptr, '\0', true, marks, marks + words, marks + 2 * words};
	int result = ScanInput(&scanner, &run, removedCount);
	EndTagScan(&scanner);
	GiveBackRunBuffer(marks, marksSize);
	return result;
}

int StripTags(BlockReader* input, BlockWriter* output, std::int64_t* removedCount)
{
	return StripTagsHolding(input, output, removedCount, kTagHoldSize);
}
