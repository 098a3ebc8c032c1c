// The raw block scan: the marks every way they can be made, the text-mode
// piece rule on raw bytes, every read size from 1 byte to 4 MiB against
// the model, and the report of where and why a run stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "strip/block_reader.h"
#include "strip/byte_marks.h"
#include "strip/strip_spans.h"
#include "tests/support/memory_stream.h"
#include "tests/support/strip_model.h"

namespace {

std::vector<MarkPath> AvailablePaths()
{
	std::vector<MarkPath> paths;
	MarkPath was = CurrentMarkPath();
	for (MarkPath path : {kMarkScalar, kMarkSse2, kMarkAvx2}) {
		if (UseMarkPath(path))
			paths.push_back(path);
	}
	UseMarkPath(was);
	return paths;
}

// Restores the marks' way when a test is done with it.
class EveryMarkPath : public testing::TestWithParam<MarkPath> {
protected:
	void SetUp() override
	{
		was_ = CurrentMarkPath();
		if (!UseMarkPath(GetParam()))
			GTEST_SKIP() << MarkPathName(GetParam()) << " is not available here";
	}
	void TearDown() override { UseMarkPath(was_); }

private:
	MarkPath was_ = kMarkScalar;
};

std::string PathName(const testing::TestParamInfo<MarkPath>& info)
{
	return MarkPathName(info.param);
}

using MarkBytesTest = EveryMarkPath;

// The line scan's marks as their rule reads, one byte at a time.
struct TagStartBits {
	std::vector<bool> tagStarts, lineFeeds, bare;
};

TagStartBits TagStartsByRule(const char* at, std::size_t size)
{
	TagStartBits want;
	for (std::size_t i = 0; i < size; ++i) {
		auto letterS = [&](std::size_t k) { return k == size || at[k] == 's' || at[k] == 'S'; };
		bool next = letterS(i + 1) || (at[i + 1] == '/' && letterS(i + 2));
		want.tagStarts.push_back(at[i] == '<' && next);
		want.lineFeeds.push_back(at[i] == '\n');
		want.bare.push_back(at[i] == '\n' && (i == 0 || at[i - 1] != '\r'));
	}
	return want;
}

TEST_P(MarkBytesTest, MarksTagStartsAndBareLineFeedsAtEveryLengthAndOffset)
{
	// The bytes that follow '<' in a tag start, and their neighbours under a
	// case fold or a top bit ('3' | 0x20 and 0xF3 are no 's').
	const char alphabet[] = {'<', '<', 's', 'S', '/', '\n', '\r', '3', '\xF3', '\xD3', 'r', 't', '.', '\x8A', 'a'};
	std::string bytes;
	unsigned seed = 2026;
	for (int i = 0; i < 700; ++i) {
		seed = seed * 1103515245u + 12345u;
		bytes += alphabet[(seed >> 16) % sizeof alphabet];
	}
	for (std::size_t offset = 0; offset < 64; offset += 9) {
		for (std::size_t size = 0; size + offset <= bytes.size(); size += 1 + size / 8) {
			const char* at = bytes.data() + offset;
			TagStartBits want = TagStartsByRule(at, size);
			for (bool withBare : {false, true}) {
				std::vector<std::uint64_t> events(MarkWords(size) + 1, ~0ull), lineFeeds(MarkWords(size) + 1, ~0ull);
				MarkTagStarts(at, size, events.data(), lineFeeds.data(), withBare);
				for (std::size_t i = 0; i < MarkWords(size) * 64; ++i) {
					auto bit = [i](const std::vector<std::uint64_t>& w) { return (w[i / 64] >> (i % 64) & 1) != 0; };
					bool event = i < size && (want.tagStarts[i] || (withBare && want.bare[i]));
					ASSERT_EQ(bit(events), event) << "size " << size << " byte " << i << (withBare ? ", bare LFs" : "");
					ASSERT_EQ(bit(lineFeeds), i < size && want.lineFeeds[i]) << "size " << size << " byte " << i;
				}
			}
		}
	}
}

TEST_P(MarkBytesTest, TagStartsAtEveryByteValueAfterLessThanAndSlash)
{
	// Every byte value after "<" and after "</", and before an LF, where a
	// vector block ends, inside one, and in the scalar tail.
	const char* const shapes[] = {"<?", "</?", "?\n"};
	std::string bytes(200, 'x');
	std::vector<std::uint64_t> tags(MarkWords(bytes.size())), lineFeeds(tags.size()), events(tags.size());
	for (std::size_t at : {std::size_t{30}, std::size_t{62}, std::size_t{63}, std::size_t{127}, std::size_t{190}}) {
		for (const char* shape : shapes) {
			std::string fill(shape);
			for (int value = 0; value < 256; ++value) {
				for (std::size_t k = 0; k < fill.size(); ++k)
					bytes[at + k] = fill[k] == '?' ? static_cast<char>(value) : fill[k];
				MarkTagStarts(bytes.data(), bytes.size(), tags.data(), lineFeeds.data(), false);
				MarkTagStarts(bytes.data(), bytes.size(), events.data(), lineFeeds.data(), true);
				TagStartBits want = TagStartsByRule(bytes.data(), bytes.size());
				for (std::size_t i = at; i < at + fill.size(); ++i) {
					ASSERT_EQ((tags[i / 64] >> (i % 64) & 1) != 0, want.tagStarts[i]) << shape << value << " at " << i;
					ASSERT_EQ((events[i / 64] >> (i % 64) & 1) != 0, want.tagStarts[i] || want.bare[i])
					    << shape << value << " at " << i;
				}
			}
			for (std::size_t k = 0; k < fill.size(); ++k)
				bytes[at + k] = 'x';
		}
	}
}

// Words of marks that look random, the same on every run.
std::vector<std::uint64_t> SomeMarks(std::size_t words, unsigned seed)
{
	std::vector<std::uint64_t> marks(words);
	for (auto& w : marks) {
		seed = seed * 1103515245u + 12345u;
		w = std::uint64_t{seed} * 0x9E3779B97F4A7C15ull;
	}
	return marks;
}

TEST(CountMarks, CountsOnlyTheMarksInTheRange)
{
	std::vector<std::uint64_t> marks = SomeMarks(8, 5);
	marks[3] = ~0ull;
	for (std::size_t from = 0; from < 512; from += 13) {
		for (std::size_t to = from; to <= 512; to += 7) {
			std::size_t want = 0;
			for (std::size_t i = from; i < to; ++i)
				want += marks[i / 64] >> (i % 64) & 1;
			ASSERT_EQ(CountMarks(marks.data(), from, to), want) << from << " to " << to;
		}
	}
}

TEST(MarksBetween, GivesTheMarksOfTheRangeFromBitZero)
{
	std::vector<std::uint64_t> marks = SomeMarks(4, 17);
	for (std::size_t from = 0; from < 200; ++from) {
		for (std::size_t to = from + 1; to <= from + 64 && to <= 256; ++to) {
			std::uint64_t want = 0;
			for (std::size_t i = from; i < to; ++i)
				want |= (marks[i / 64] >> (i % 64) & 1) << (i - from);
			ASSERT_EQ(MarksBetween(marks.data(), from, to), want) << from << " to " << to;
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Paths, MarkBytesTest, testing::Values(kMarkScalar, kMarkSse2, kMarkAvx2), PathName);

TEST(MarkBytes, BestPathIsOneThatExists)
{
	MarkPath was = CurrentMarkPath();
	ASSERT_TRUE(UseMarkPath(kMarkBest));
	MarkPath best = CurrentMarkPath();
	EXPECT_NE(best, kMarkBest);
	std::vector<MarkPath> paths = AvailablePaths();
	EXPECT_EQ(best, paths.back());  // the fastest is listed last
	EXPECT_FALSE(UseMarkPath(static_cast<MarkPath>(77)));
	EXPECT_EQ(CurrentMarkPath(), best);
	UseMarkPath(was);
}

struct PieceCase {
	const char* name;
	std::string bytes;
	std::size_t length;
};

TEST(RawPieceLength, FollowsTheLineReadOfText)
{
	const std::string a4094(4094, 'a');
	const std::string a4095(4095, 'a');
	const PieceCase cases[] = {
		{"line feed", "ab\ncd", 3},
		{"CR LF", "ab\r\ncd", 4},
		{"lone CR is data", "a\rb", 3},
		{"input ends", "abc", 3},
		{"empty line", "\n", 1},
		{"LF as 4,095th byte", a4094 + "\nx", 4095},
		{"LF as 4,096th byte waits", a4095 + "\nx", 4095},
		{"CR LF ending at 4,096 reads as 4,095", a4094 + "\r\nx", 4096},
		{"CR LF one further", a4095 + "\r\nx", 4095},
		{"long line", a4095 + a4095, 4095},
		{"exactly 4,095 at the end", a4095, 4095},
	};
	for (const PieceCase& c : cases) {
		std::size_t lineFeed = c.bytes.find('\n');
		if (lineFeed == std::string::npos)
			lineFeed = c.bytes.size();
		std::size_t held = c.bytes.size() < kLongestRawPiece ? c.bytes.size() : kLongestRawPiece;
		EXPECT_EQ(RawPieceLength(c.bytes.data(), held, lineFeed < held ? lineFeed : held), c.length)
		    << c.name;
	}
}

// A page with everything a block boundary may fall on: long lines cut by
// the 4,095-byte limit, CR LF pairs and lone CRs at and around the limit,
// lead bytes before '>', spans open over lines and read limits.
std::string MixedPage()
{
	std::string page;
	unsigned seed = 4242;
	const char* const parts[] = {"<span lang=x>", "</span>", "<span>", "<SPAN LANG=\"JA\" t=\"\xE9>\">",
	    "\r\n", "\n", "\r", "<p>", "\x82\xA0", "text ", "<", "</sp", "<span lang=y>a</span>"};
	while (page.size() < 200000) {
		seed = seed * 1103515245u + 12345u;
		unsigned pick = (seed >> 16) % 40;
		if (pick < sizeof parts / sizeof parts[0]) {
			page += parts[pick];
		} else if (pick == 39) {
			page += std::string(4090 + (seed >> 8) % 12, 'L');  // a long run near the limit
		} else {
			page += "words ";
		}
	}
	return page;
}

struct PageCase {
	const char* name;
	std::string bytes;
	int fewestRemoved;  // so the fixture cannot lose its spans unseen
};

std::vector<PageCase> Pages()
{
	std::string mixed = MixedPage();
	// A page that cleans whole: no '<' may start a language tag that its
	// piece cuts short. Then two that fail only at their end.
	std::string clean = mixed;
	for (std::size_t at; (at = clean.find('<')) != std::string::npos;)
		clean[at] = '{';
	for (std::size_t at; (at = clean.find("{span lang=y>a{/span>")) != std::string::npos;)
		clean.replace(at, 21, "<span lang=y>a</span>");
	return {
		{"mixed page", mixed, 10},
		{"clean page", clean, 20},
		{"fails at the last line", clean + "\n<span lang=x\n>y</span>\n", 20},
		{"fails at the input's end", clean + "\r\nz<span lang", 20},
	};
}

struct BlockCase {
	MarkPath path;
	std::size_t blockSize;
};

class BlockSizes : public testing::TestWithParam<BlockCase> {};

TEST_P(BlockSizes, EveryPageAsTheModelCleansIt)
{
	MarkPath was = CurrentMarkPath();
	if (!UseMarkPath(GetParam().path))
		GTEST_SKIP() << MarkPathName(GetParam().path) << " is not available here";
	for (const PageCase& page : Pages()) {
		for (LineEnds lineEnds : {kBareLfAsCrLf, kKeepLineEnds}) {
			ModelRun model = ModelStrip(page.bytes, lineEnds);
			ASSERT_GE(model.removed, page.fewestRemoved) << page.name << ": the fixture lost its spans";
			for (bool overlapped : {false, true}) {
				SCOPED_TRACE(std::string(page.name) + (overlapped ? ", writer thread" : "") +
				    (lineEnds == kKeepLineEnds ? ", line ends kept" : ", bare LF as CR LF"));
				MemorySource source;
				source.bytes = page.bytes;
				MemorySink sink;
				BlockReader* in = OpenMemoryBlockReader(&source, GetParam().blockSize);
				BlockWriter* out = OpenMemoryBlockWriter(&sink, 8 * 1024, overlapped);
				std::int64_t removed = 0;
				int result = StripSpans(in, out, lineEnds, &removed);
				CloseBlockReader(in);
				EXPECT_EQ(CloseBlockWriter(out), 0);
				EXPECT_EQ(result, model.result);
				EXPECT_EQ(removed, model.removed);
				EXPECT_TRUE(sink.bytes == model.bytes)
				    << sink.bytes.size() << " bytes written, " << model.bytes.size() << " expected";
			}
		}
	}
	UseMarkPath(was);
}

std::vector<BlockCase> BlockCases()
{
	std::vector<BlockCase> cases;
	for (MarkPath path : {kMarkScalar, kMarkSse2, kMarkAvx2}) {
		for (std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{63}, std::size_t{64},
		         std::size_t{65}, std::size_t{4095}, std::size_t{4096}, std::size_t{4097},
		         std::size_t{65536}, std::size_t{1} << 20, std::size_t{4} << 20})
			cases.push_back({path, size});
	}
	return cases;
}

INSTANTIATE_TEST_SUITE_P(ReadsAndPaths, BlockSizes, testing::ValuesIn(BlockCases()),
    [](const testing::TestParamInfo<BlockCase>& info) {
	    return std::string(MarkPathName(info.param.path)) + "_" + std::to_string(info.param.blockSize);
    });

TEST(LinesNearTheLimit, TagsAroundTheLongestPieceAsTheModelCleansThem)
{
	// A tag at every place near where a line's first piece ends, in lines
	// that end just before, at or past the 4,095-byte limit: a piece end
	// inside a tag decides it as the end of the input would, so a scan that
	// took the line for one piece would keep or cut the wrong tags.
	const char* const tags[] = {"<span>", "</span>", "<span lang=x>", "<span lang", "<b>", "<s", "</"};
	for (const char* tag : tags) {
		for (std::size_t offset = 4060; offset <= 4100; ++offset) {
			for (std::size_t tail : {std::size_t{0}, std::size_t{3}, std::size_t{40}}) {
				// A language span open from the line before, and one kept.
				std::string line = std::string(offset, 'a') + tag + std::string(tail, 'z');
				std::string page = "<span lang=y>x\r\n" + line + "\r\n<span>" + line.substr(6) + "\n</span>end\n";
				for (LineEnds lineEnds : {kBareLfAsCrLf, kKeepLineEnds}) {
					ModelRun model = ModelStrip(page, lineEnds);
					for (std::size_t block : {std::size_t{4096}, std::size_t{1} << 20}) {
						StripRun run = RunStrip(page, block, lineEnds);
						ASSERT_EQ(run.result, model.result) << tag << " at " << offset << ", tail " << tail;
						ASSERT_EQ(run.removed, model.removed) << tag << " at " << offset << ", tail " << tail;
						ASSERT_TRUE(run.output == model.bytes) << tag << " at " << offset << ", tail " << tail;
					}
				}
			}
		}
	}
}

struct StopCase {
	const char* name;
	std::string input;
	int result;
	std::int64_t line;
	int cause;
};

// count lines of tags that cut nothing and of language spans that do, in
// both line ends, so a stop comes after windows of every kind.
std::string ManyLines(int count)
{
	std::string text;
	for (int i = 0; i < count; ++i)
		text += i % 3 == 0 ? "<span lang=x>a</span> <b>b</b>\r\n" : i % 3 == 1 ? "</p><span>c</span>\n" : "d\re\n";
	return text;
}

TEST(StripStop, SaysOnWhichLineAndWhyTheRunStopped)
{
	const std::string longLine = std::string(4090, 'x') + "<span lang=x>y</span>";
	const StopCase cases[] = {
		{"clean run", "<span lang=x>a</span>\n", 0, 0, kStopNone},
		{"tag past its line", "a\r\nb\r\n<span lang=x\r\n>c</span>\r\n", -1, 3, kStopTagPastLine},
		{"closing tag past its line", "<span lang=x>a\n</span\n>", -1, 2, kStopTagPastLine},
		{"long line split in the tag", "a\n" + longLine + "\n", -1, 2, kStopTagInLongLine},
		{"tag in the second piece of a long line", "a\n" + std::string(5000, 'x') + "<span lang=q\n", -1, 2,
		    kStopTagPastLine},
		{"input ends in the tag", "a\nb\nc<span lang=x", -1, 3, kStopTagAtInputEnd},
		{"input ends in a prefix", "a\n<", -1, 2, kStopTagAtInputEnd},
		{"lone CRs are no lines", "a\rb\r<span lang=x\r", -1, 1, kStopTagAtInputEnd},
		{"after many lines and lone CRs", ManyLines(5000) + "x\r<span lang=x\n", -1, 5001, kStopTagPastLine},
	};
	for (const StopCase& c : cases) {
		StripRun run = RunStrip(c.input);
		EXPECT_EQ(run.result, c.result) << c.name;
		EXPECT_EQ(run.stop.line, c.line) << c.name;
		EXPECT_EQ(run.stop.cause, c.cause) << c.name;
		// The same wherever the reads end.
		StripRun small = RunStrip(c.input, 3);
		EXPECT_EQ(small.stop.line, c.line) << c.name << ", reads of 3 bytes";
		EXPECT_EQ(small.stop.cause, c.cause) << c.name << ", reads of 3 bytes";
	}
}

}  // namespace
