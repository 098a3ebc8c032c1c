// A scan and the closing of its reader and writer: a copy is used only when
// the result is 0, so every failure of the scan or of either close must
// reach the result, under both scans, and neither end may be left open.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "filejob/scan_and_close.h"
#include "tests/support/memory_stream.h"

namespace {

constexpr std::size_t kNoLimit = std::string::npos;

struct ScanCloseCase {
	const char* name;
	std::size_t sinkRoom;     // bytes the sink takes before its writes fail
	int sinkCloseError;       // what closing the sink gives
	std::size_t sourceFailAt;  // the source fails a read reaching here
	int expected;
};

// The page fits one block: its bytes leave only when the writer closes,
// after the scan has returned 0.
const char kPage[] = "<span lang=ja>a</span>b\r\n";

const ScanCloseCase kCases[] = {
	{"all goes well", kNoLimit, 0, kNoLimit, 0},
	{"the last write at close fails", 1, 0, kNoLimit, 28},
	{"the writer's channel fails to close", kNoLimit, 9, kNoLimit, 9},
	{"a read fails", kNoLimit, 0, 3, 5},
	{"a read fails and so does the write at close: the scan's error", 0, 0, 3, 5},
};

TEST(ScanAndClose, EveryFailureReachesTheResultUnderBothScans)
{
	for (bool wholeTags : {false, true}) {
		for (const ScanCloseCase& c : kCases) {
			SCOPED_TRACE(std::string(c.name) + (wholeTags ? " (whole-tag scan)" : " (line scan)"));
			MemorySource source;
			source.bytes = kPage;
			source.failAt = c.sourceFailAt;
			MemorySink sink;
			sink.room = c.sinkRoom;
			sink.closeError = c.sinkCloseError;
			std::int64_t removed = 0;
			int result = ScanAndClose(wholeTags, kKeepLineEnds, OpenMemoryBlockReader(&source),
			    OpenMemoryBlockWriter(&sink), &removed);
			EXPECT_EQ(result, c.expected);
			if (c.expected == 0) {
				EXPECT_EQ(sink.bytes, "ab\r\n");
				EXPECT_EQ(removed, 1);
			}
		}
	}
}

int CountClose(void* context)
{
	++*static_cast<int*>(context);
	return 0;
}

int TakeNothing(void*, const unsigned char*, std::size_t)
{
	return 0;
}

long GiveNothing(void*, unsigned char*, std::size_t, int*)
{
	return 0;
}

// An end that could not be opened (no memory) fails the scan, and the
// other end is closed all the same: a file behind it is not left held.
TEST(ScanAndClose, OneEndMissingIsOutOfMemoryAndTheOtherIsClosed)
{
	int closes = 0;
	std::int64_t removed = 0;
	BlockWriter* writer = OpenBlockWriter(ByteChannel{nullptr, TakeNothing, CountClose, &closes},
	    kDefaultBlockSize, false);
	EXPECT_EQ(ScanAndClose(false, kKeepLineEnds, nullptr, writer, &removed), ENOMEM);
	EXPECT_EQ(closes, 1) << "the writer";
	BlockReader* reader = OpenBlockReader(ByteChannel{GiveNothing, nullptr, CountClose, &closes},
	    kDefaultBlockSize);
	EXPECT_EQ(ScanAndClose(true, kKeepLineEnds, reader, nullptr, &removed), ENOMEM);
	EXPECT_EQ(closes, 2) << "the reader";
}

}  // namespace
