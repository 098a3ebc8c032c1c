#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text_stream.h"
#include "tests/support/memory_stream.h"
#include "tests/support/strip_model.h"

using namespace std::string_literals;

namespace {

// Reads every line the way the stripper does: line reads of size 4,096.
std::vector<std::string> ReadLines(std::string_view bytes, std::size_t chunk = 0)
{
	MemorySource source;
	source.bytes = bytes;
	source.chunk = chunk;
	TextStream* stream = OpenMemoryReader(&source);
	std::vector<std::string> lines;
	char line[4097];
	for (std::size_t n; (n = ReadTextLine(stream, line, 4096)) > 0;)
		lines.emplace_back(line, n);
	EXPECT_EQ(CloseTextStream(stream), 0);
	return lines;
}

std::string Joined(const std::vector<std::string>& lines)
{
	std::string all;
	for (const std::string& line : lines)
		all += line;
	return all;
}

struct ReadCase {
	const char* name;
	std::string bytes;
	std::vector<std::string> lines;
};

const ReadCase kReadCases[] = {
	{"CrLfBecomesLf", "a\r\nb\r\n", {"a\n", "b\n"}},
	{"LoneCrStays", "a\rb\n", {"a\rb\n"}},
	{"CrCrLf", "a\r\r\nb", {"a\r\n", "b"}},
	{"CrAtEnd", "a\r", {"a\r"}},
	{"LastLineWithoutLf", "a\nb", {"a\n", "b"}},
	{"CtrlZIsData", "a\x1A\nb\x1A", {"a\x1A\n", "b\x1A"}},
	{"ZeroIsData", "a\0b\n\0"s, {"a\0b\n"s, "\0"s}},
	{"Empty", "", {}},
};

void PrintTo(const ReadCase& c, std::ostream* os)
{
	*os << c.name;
}

class ReadCaseTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadCaseTest, SameLinesWhateverTheReadSizes)
{
	const ReadCase& c = GetParam();
	// Raw reads of 1 to 3 bytes split every CR LF pair somewhere.
	for (std::size_t chunk : {0u, 1u, 2u, 3u})
		EXPECT_EQ(ReadLines(c.bytes, chunk), c.lines) << "chunk " << chunk;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadCaseTest, testing::ValuesIn(kReadCases),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(TextRead, LongLineComesIn4095BytePieces)
{
	std::string line(10000, 'x');
	std::vector<std::string> lines = ReadLines(line + "\n");
	ASSERT_EQ(lines.size(), 3u);
	EXPECT_EQ(lines[0].size(), 4095u);
	EXPECT_EQ(lines[1].size(), 4095u);
	EXPECT_EQ(lines[2], std::string(10000 - 8190, 'x') + "\n");
}

TEST(TextRead, CrLfCountsAsOneByteOfAPiece)
{
	// 4,094 bytes and a CR LF fill one piece: the pair becomes its last byte.
	std::string text = std::string(4094, 'x') + "\r\n" + "y";
	std::vector<std::string> lines = ReadLines(text);
	ASSERT_EQ(lines.size(), 2u);
	EXPECT_EQ(lines[0], std::string(4094, 'x') + "\n");
	EXPECT_EQ(lines[1], "y");
}

TEST(TextRead, CrLfSplitAcrossTheLayersOwnBlocks)
{
	// Place a CR LF on every offset around the 64 KiB block ends.
	for (std::size_t offset = 65530; offset < 65540; ++offset) {
		std::string text;
		while (text.size() + 80 < offset)
			text += std::string(79, 'a') + "\n";
		text += std::string(offset - text.size(), 'b');
		text += "\r\nc\r\r\n" + std::string(70000, 'd') + "\r\ne";
		std::string expected;
		for (std::size_t i = 0; i < text.size(); ++i) {
			if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
				continue;
			expected += text[i];
		}
		EXPECT_EQ(Joined(ReadLines(text)), expected) << "offset " << offset;
	}
}

// What the pieces must be: the text with each CR LF as LF, cut after
// every LF and after every 4,095 bytes without one.
std::vector<std::string> ExpectedPieces(const std::string& bytes)
{
	return CutIntoPieces(DecodeTextMode(bytes));
}

TEST(TextRead, RandomCrLfTextComesInTheSamePiecesAsTheModel)
{
	// Lines of every length around the read limit and the block size, with
	// CR, LF and CR LF wherever they fall, read in several read sizes.
	unsigned seed = 12345;
	auto next = [&seed](unsigned range) {
		seed = seed * 1103515245u + 12345u;
		return (seed >> 8) % range;
	};
	for (int round = 0; round < 40; ++round) {
		std::string bytes;
		while (bytes.size() < 150000) {
			// Long lines hold no LF of their own, so that they reach the limit.
			bool longLine = next(4) == 0;
			std::size_t length = longLine ? 4090 + next(12) : next(200);
			for (std::size_t i = 0; i < length; ++i) {
				unsigned pick = next(longLine ? 2000 : 40);
				bytes += pick == 0 ? '\r' : pick == 1 && !longLine ? '\n' : static_cast<char>('a' + pick % 26);
			}
			bytes += next(3) == 0 ? "\n" : "\r\n";
		}
		std::vector<std::string> expected = ExpectedPieces(bytes);
		for (std::size_t chunk : {0u, 1u, 4095u, 4097u})
			ASSERT_EQ(ReadLines(bytes, chunk), expected) << "round " << round << " chunk " << chunk;
	}
}

TEST(TextRead, ReadErrorIsReportedAfterTheLastGoodBytes)
{
	MemorySource source;
	std::string bytes(200000, 'x');
	source.bytes = bytes;
	source.failAt = 100000;
	source.failError = 5;
	TextStream* stream = OpenMemoryReader(&source);
	char line[4097];
	std::size_t total = 0;
	for (std::size_t n; (n = ReadTextLine(stream, line, 4096)) > 0;)
		total += n;
	EXPECT_EQ(total, 100000u);
	EXPECT_EQ(TextStreamError(stream), 5);
	EXPECT_EQ(CloseTextStream(stream), 5);
}

TEST(TextWrite, LfBecomesCrLfAndOtherBytesStay)
{
	MemorySink sink;
	TextStream* stream = OpenMemoryWriter(&sink);
	std::string text = "a\nb\r\n\x1A\0\n"s;
	WriteText(stream, text.data(), text.size());
	WriteText(stream, "\n", 1);
	EXPECT_EQ(CloseTextStream(stream), 0);
	EXPECT_EQ(sink.bytes, "a\r\nb\r\r\n\x1A\0\r\n\r\n"s);
}

TEST(TextWrite, LargeOutputArrivesWhole)
{
	MemorySink sink;
	TextStream* stream = OpenMemoryWriter(&sink);
	std::string line = std::string(999, 'q') + "\n";
	for (int i = 0; i < 300; ++i)
		WriteText(stream, line.data(), line.size());
	EXPECT_EQ(CloseTextStream(stream), 0);
	EXPECT_EQ(sink.bytes.size(), 300u * 1001u);
	EXPECT_EQ(sink.bytes.substr(0, 1001), std::string(999, 'q') + "\r\n");
}

TEST(TextWrite, LineWritesAsTextDoes)
{
	// Lines with and without their LF, empty, lone CRs, and lines longer
	// than a block, written one after another so that block ends fall
	// everywhere: the same bytes as WriteText gives.
	const std::vector<std::string> lines = {"a\n", "", "\n", "no end", "cr\r\n", "\r",
	    std::string(70000, 'L') + "\n", std::string(65535, 'M'), "z\0\n"s};
	MemorySink byText, byLine;
	TextStream* text = OpenMemoryWriter(&byText);
	TextStream* line = OpenMemoryWriter(&byLine);
	for (int round = 0; round < 40; ++round) {
		for (const std::string& l : lines) {
			WriteText(text, l.data(), l.size());
			WriteTextLine(line, l.data(), l.size());
		}
	}
	EXPECT_EQ(CloseTextStream(text), 0);
	EXPECT_EQ(CloseTextStream(line), 0);
	EXPECT_EQ(byLine.bytes, byText.bytes);
}

TEST(TextWrite, LineFailureIsStickyAsText)
{
	MemorySink sink;
	sink.room = 70000;
	TextStream* stream = OpenMemoryWriter(&sink);
	std::string line = std::string(999, 'w') + "\n";
	for (int i = 0; i < 200; ++i)
		WriteTextLine(stream, line.data(), line.size());
	EXPECT_EQ(TextStreamError(stream), 28);
	EXPECT_EQ(CloseTextStream(stream), 28);
	EXPECT_EQ(sink.bytes.size(), 70000u);
}

TEST(TextWrite, FailureIsPositiveAndSticky)
{
	MemorySink sink;
	sink.room = 70000;
	sink.failError = 28;
	TextStream* stream = OpenMemoryWriter(&sink);
	std::string block(200000, 'w');  // past two 64 KiB blocks
	WriteText(stream, block.data(), block.size());
	EXPECT_EQ(TextStreamError(stream), 28);
	WriteText(stream, "more", 4);
	EXPECT_EQ(CloseTextStream(stream), 28);
	EXPECT_EQ(sink.bytes.size(), 70000u);
}

TEST(TextWrite, FailureAtFlushShowsAtClose)
{
	// Small output stays in the block until close: the error comes late.
	MemorySink sink;
	sink.room = 2;
	TextStream* stream = OpenMemoryWriter(&sink);
	WriteText(stream, "hello\n", 6);
	EXPECT_EQ(TextStreamError(stream), 0);
	EXPECT_EQ(CloseTextStream(stream), 28);
}

TEST(TextWrite, CloseErrorIsReported)
{
	MemorySink sink;
	sink.closeError = 5;
	TextStream* stream = OpenMemoryWriter(&sink);
	WriteText(stream, "x", 1);
	EXPECT_EQ(CloseTextStream(stream), 5);
	EXPECT_EQ(sink.bytes, "x");
}

}  // namespace
