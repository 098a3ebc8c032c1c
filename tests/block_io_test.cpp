// The block reader and writer around a scan: when input ends without the
// read that gives nothing, when the writer thread runs, and buffers kept
// from one job to the next.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "strip/block_reader.h"
#include "strip/block_writer.h"
#include "tests/support/memory_stream.h"

namespace {

// A file whose bytes may change once it has been read from: grown or cut
// short after the first read, as when another program saves it meanwhile.
struct CountedSource {
	std::string bytes;
	std::size_t at = 0;
	std::size_t chunk = 0;
	std::string afterFirstRead;  // what the file holds from the first read on
	int reads = 0;
};

long ReadCounted(void* context, unsigned char* buffer, std::size_t size, int*)
{
	auto* source = static_cast<CountedSource*>(context);
	if (source->reads++ == 0 && !source->afterFirstRead.empty())
		source->bytes = source->afterFirstRead;
	std::size_t n = source->at < source->bytes.size() ? source->bytes.size() - source->at : 0;
	if (source->chunk != 0 && n > source->chunk)
		n = source->chunk;
	if (n > size)
		n = size;
	std::memcpy(buffer, source->bytes.data() + source->at, n);
	source->at += n;
	return static_cast<long>(n);
}

struct SizeCase {
	const char* name;
	std::size_t fileSize;      // what the file holds when opened
	std::int64_t knownSize;    // what the reader is told
	std::size_t chunk;         // largest read the file gives
	std::size_t blockSize;
	std::size_t laterSize;     // what it holds from the first read on; 0: unchanged
	int reads;
};

// A read that comes short ends the input only once the bytes read reach
// the size: before that, or after a read that filled its room, the input
// may still go on.
const SizeCase kSizeCases[] = {
	{"SizeUnknownNeedsTheEmptyRead", 35, kUnknownSize, 0, 1 << 20, 0, 2},
	{"ShortReadOfTheWholeSizeEndsIt", 35, 35, 0, 1 << 20, 0, 1},
	{"ShortReadsBeforeTheSizeReadOn", 35, 35, 10, 1 << 20, 0, 4},
	{"FullReadsPastTheSizeReadOn", 20, 20, 0, 16, 35, 3},
	{"GrownFileIsReadToItsNewEnd", 20, 20, 0, 1 << 20, 9000, 1},
	{"ShrunkFileNeedsTheEmptyRead", 100, 100, 0, 1 << 20, 35, 2},
	{"EmptyFile", 0, 0, 0, 1 << 20, 0, 1},
};

class KnownSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(KnownSizeTest, ReadsEveryByteWithTheReadsItNeeds)
{
	const SizeCase& c = GetParam();
	CountedSource source;
	source.bytes = std::string(c.fileSize, 'a');
	if (c.laterSize != 0)
		source.afterFirstRead = std::string(c.laterSize, 'b');
	source.chunk = c.chunk;
	BlockReader* reader =
	    OpenBlockReader(ByteChannel{ReadCounted, nullptr, nullptr, &source}, c.blockSize, c.knownSize);
	ASSERT_NE(reader, nullptr);
	std::string got;
	RawWindow window = ReadOn(reader, 0);
	for (;;) {
		got.append(window.bytes, window.size);
		if (window.last)
			break;
		window = ReadOn(reader, window.size);
	}
	EXPECT_EQ(CloseBlockReader(reader), 0);
	EXPECT_EQ(got, source.bytes);
	EXPECT_EQ(source.reads, c.reads);
}

INSTANTIATE_TEST_SUITE_P(Sizes, KnownSizeTest, testing::ValuesIn(kSizeCases),
    [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

// Which threads wrote, in the order of the writes.
struct ThreadSink {
	std::string bytes;
	std::vector<std::thread::id> writers;
};

int WriteNoting(void* context, const unsigned char* bytes, std::size_t size)
{
	auto* sink = static_cast<ThreadSink*>(context);
	sink->bytes.append(reinterpret_cast<const char*>(bytes), size);
	sink->writers.push_back(std::this_thread::get_id());
	return 0;
}

ThreadSink WriteThrough(std::size_t size, std::size_t blockSize)
{
	ThreadSink sink;
	BlockWriter* writer = OpenBlockWriter(ByteChannel{nullptr, WriteNoting, nullptr, &sink}, blockSize, true);
	for (std::size_t i = 0; i < size; i += 100) {
		char* out = ReserveOutput(writer, 100);
		std::memset(out, 'a' + static_cast<int>(i / 100 % 26), 100);
		CommitOutput(writer, out + 100);
	}
	EXPECT_EQ(CloseBlockWriter(writer), 0);
	return sink;
}

TEST(BlockWriterThread, PageWithinABlockIsWrittenByTheScanItself)
{
	for (std::size_t size : {std::size_t{100}, std::size_t{8000}}) {
		ThreadSink sink = WriteThrough(size, 8 * 1024);
		EXPECT_EQ(sink.bytes.size(), size);
		ASSERT_EQ(sink.writers.size(), 1u);
		EXPECT_EQ(sink.writers[0], std::this_thread::get_id());
	}
}

TEST(BlockWriterThread, LargerPageIsWrittenByTheThreadInOrder)
{
	ThreadSink sink = WriteThrough(50 * 1000, 8 * 1024);
	std::string expected;
	for (std::size_t i = 0; i < 50 * 1000; i += 100)
		expected.append(100, static_cast<char>('a' + i / 100 % 26));
	EXPECT_TRUE(sink.bytes == expected);
	ASSERT_GT(sink.writers.size(), 1u);
	for (std::thread::id writer : sink.writers)
		EXPECT_NE(writer, std::this_thread::get_id());
}

// What a job's buffers are: the reader's window and the writer's block.
struct JobBuffers {
	const char* window;
	const char* block;
};

JobBuffers RunJob()
{
	MemorySource source;
	source.bytes = "<p>page</p>";
	MemorySink sink;
	BlockReader* reader = OpenMemoryBlockReader(&source);
	BlockWriter* writer = OpenMemoryBlockWriter(&sink);
	JobBuffers buffers{ReadOn(reader, 0).bytes, ReserveOutput(writer, 1)};
	CloseBlockReader(reader);
	CloseBlockWriter(writer);
	return buffers;
}

TEST(RunBuffers, NextJobTakesTheBuffersOfTheLastOne)
{
	JobBuffers first = RunJob();
	// Memory of the same sizes taken in between: a buffer that was freed
	// would be handed out here, and the next job would get another one.
	void* window = std::malloc(kDefaultBlockSize + kLongestRawPiece);
	void* block = std::malloc(kDefaultBlockSize);
	JobBuffers second = RunJob();
	std::free(window);
	std::free(block);
	EXPECT_EQ(second.window, first.window);
	EXPECT_EQ(second.block, first.block);
}

}  // namespace
