#include <gtest/gtest.h>

#include <string>

#include "strip/byte_text.h"
#include "strip/strip_spans.h"
#include "tests/support/memory_stream.h"
#include "tests/support/strip_cases.h"


namespace {

class StripCaseTest : public testing::TestWithParam<StripCase> {};

TEST_P(StripCaseTest, GivesOutputResultAndCount)
{
	const StripCase& c = GetParam();
	StripRun run = RunStrip(c.input);
	EXPECT_EQ(run.output, WithCrLf(c.output));
	EXPECT_EQ(run.result, c.result);
	EXPECT_EQ(run.removed, c.removed);
}

INSTANTIATE_TEST_SUITE_P(Cases, StripCaseTest, testing::ValuesIn(kStripCases, kStripCases + kStripCaseCount),
    [](const testing::TestParamInfo<StripCase>& info) { return std::string(info.param.name); });

// Pieces: a line read takes at most 4,095 bytes.

TEST(StripPieces, KeptClosingTagSplitByPieceBoundaryStillCloses)
{
	// "</sp" ends the first piece: it matches "</span" there and closes
	// the kept level, so the language span's own "</span>" is removed.
	std::string line = "<span lang=x><span>" + std::string(4095 - 19 - 4, 'a') + "</sp" + "an>b</span>c\n";
	StripRun run = RunStrip(line);
	EXPECT_EQ(run.result, 0);
	EXPECT_EQ(run.removed, 1);
	EXPECT_EQ(run.output, WithCrLf("<span>" + std::string(4072, 'a') + "</span>bc\n"));
}

TEST(StripPieces, LanguageTagSplitByPieceBoundaryFails)
{
	std::string head(4090, 'a');
	StripRun run = RunStrip(head + "<span lang=x>b</span>\n");
	EXPECT_EQ(run.result, -1);
	EXPECT_EQ(run.output, "");  // the failing piece is never written
}

TEST(StripPieces, LongLineIsCopiedWhole)
{
	std::string plain(50000, 'z');
	StripRun run = RunStrip(plain + "\n" + "q<span lang=x>w</span>e\n");
	EXPECT_EQ(run.result, 0);
	EXPECT_EQ(run.output, plain + "\r\nqwe\r\n");
	EXPECT_EQ(run.removed, 1);
}

TEST(StripPieces, DenseTagsInOneLineAllGo)
{
	// 21-byte units fill a 4,095-byte piece exactly: 195 of them.
	std::string unit = "<span lang=x>a</span>";
	std::string text;
	for (int i = 0; i < 195 * 3; ++i)
		text += unit;
	StripRun run = RunStrip(text);
	EXPECT_EQ(run.result, 0);
	EXPECT_EQ(run.removed, 195 * 3);
	EXPECT_EQ(run.output, std::string(195 * 3, 'a'));
}

// The case-blind prefix test over a piece of length bytes, in which a zero
// byte is data: the rule the scan's own tag test must follow.
bool MatchTagPrefixBytes(const char* text, std::size_t length, const char* pattern)
{
	auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; };
	for (std::size_t i = 0; i < length && pattern[i] != '\0'; ++i) {
		if (fold(text[i]) != fold(pattern[i]))
			return false;
	}
	return true;
}

TEST(StripPieces, EveryByteInEveryPatternPositionDecidesAsThePrefixTest)
{
	// Away from a piece's end the scan tells tags apart without the prefix
	// test; it must decide exactly as the test would, for every byte.
	const std::string unit = "<span lang=x>a</span>";
	const std::size_t closing = unit.find("</span");
	for (std::size_t k = 0; k < closing + 6; ++k) {
		if (k >= 11 && k < closing)
			continue;
		for (int b = 0; b < 256; ++b) {
			std::string text = unit;
			text[k] = static_cast<char>(b);
			const char* at = text.data();
			bool opens = MatchTagPrefixBytes(at, text.size(), "<span lang=");
			bool closes = MatchTagPrefixBytes(at + closing, text.size() - closing, "</span");
			std::string expected = text;
			std::int64_t removed = 0;
			if (opens) {
				removed = 1;
				expected = closes ? "a" : text.substr(text.find('>') + 1);
			}
			StripRun run = RunStrip(text + "<b>tail</b>\n");
			ASSERT_EQ(run.result, 0) << "position " << k << " byte " << b;
			EXPECT_EQ(run.removed, removed) << "position " << k << " byte " << b;
			EXPECT_EQ(run.output, WithCrLf(expected + "<b>tail</b>\n"))
			    << "position " << k << " byte " << b;
		}
	}
}

TEST(StripPieces, PatternCutShortByTheEndDecidesAsThePrefixTest)
{
	// Where the input ends inside a pattern, the prefix matches: a tag to
	// remove then has no '>' and the run fails; anything else is copied.
	for (const std::string pattern : {"<span lang=", "</span"}) {
		for (std::size_t length = 1; length < pattern.size(); ++length) {
			for (std::size_t k = 0; k < length; ++k) {
				for (int b = 0; b < 256; ++b) {
					// A second '<' would start a tag of its own, an LF a piece.
					if (b == '\n' || (b == '<' && k > 0))
						continue;
					std::string tail = pattern.substr(0, length);
					tail[k] = static_cast<char>(b);
					bool opens = MatchTagPrefixBytes(tail.data(), tail.size(), "<span lang=");
					StripRun run = RunStrip("ok\nx" + tail);
					std::string where = tail + " byte " + std::to_string(b);
					EXPECT_EQ(run.result, opens ? -1 : 0) << where;
					EXPECT_EQ(run.output, opens ? "ok\r\n" : "ok\r\nx" + tail) << where;
				}
			}
		}
	}
}

// Nesting: levels are no calls, so depth costs memory, never the stack.

TEST(StripNesting, MillionNestedLanguageSpans)
{
	const int depth = 1000000;
	std::string text;
	for (int i = 0; i < depth; ++i)
		text += "<span lang=x>\n";
	text += "core\n";
	for (int i = 0; i < depth; ++i)
		text += "</span>";
	text += "end\n";
	StripRun run = RunStrip(text);
	EXPECT_EQ(run.result, 0);
	EXPECT_EQ(run.removed, depth);
	EXPECT_EQ(run.output, WithCrLf(std::string(depth, '\n') + "core\nend\n"));
}

TEST(StripNesting, MillionNestedKeptSpansAroundLanguageSpan)
{
	const int depth = 1000000;
	std::string open, close;
	// One tag a line: a line of them would be split inside a tag.
	for (int i = 0; i < depth; ++i) {
		open += "<span>\n";
		close += "</span>\n";
	}
	std::string text = open + "<span lang=x>a</span>" + close + "</span>\n";
	StripRun run = RunStrip(text);
	EXPECT_EQ(run.result, 0);
	EXPECT_EQ(run.removed, 1);
	EXPECT_EQ(run.output, WithCrLf(open + "a" + close + "</span>\n"));
}

// Stream failures.

TEST(StripFailures, WriteErrorIsPositiveAndStopsOutput)
{
	// Several output blocks' worth, so the failure shows while the run is
	// still reading, whether the writer thread or the scan writes.
	std::string page;
	while (page.size() < 5 * kDefaultBlockSize)
		page += "<p><span lang=x>line</span></p>\n";
	for (bool overlapped : {false, true}) {
		MemorySource source;
		source.bytes = page;
		MemorySink sink;
		sink.room = 1000;
		BlockReader* in = OpenMemoryBlockReader(&source, 64 * 1024);
		BlockWriter* out = OpenMemoryBlockWriter(&sink, 64 * 1024, overlapped);
		std::int64_t removed = 0;
		int result = StripSpans(in, out, kBareLfAsCrLf, &removed);
		CloseBlockReader(in);
		int closed = CloseBlockWriter(out);
		EXPECT_EQ(result, 28) << overlapped;
		EXPECT_EQ(closed, 28) << overlapped;
		EXPECT_EQ(sink.bytes.size(), 1000u) << overlapped;
		EXPECT_LT(source.at, page.size()) << overlapped;  // the run stopped reading
	}
}

TEST(StripFailures, ReadErrorIsNoEndOfInput)
{
	std::string page(100000, 'x');
	MemorySource source;
	source.bytes = page;
	source.chunk = 4096;
	source.failAt = 70000;
	MemorySink sink;
	BlockReader* in = OpenMemoryBlockReader(&source);
	BlockWriter* out = OpenMemoryBlockWriter(&sink);
	std::int64_t removed = 0;
	EXPECT_EQ(StripSpans(in, out, kBareLfAsCrLf, &removed), 5);
	CloseBlockReader(in);
	CloseBlockWriter(out);
	EXPECT_EQ(sink.bytes, page.substr(0, 70000));
}

TEST(StripFailures, RunAfterFailureStartsClean)
{
	// The line buffer is shared by all runs: a failed run leaves nothing
	// behind for the next one.
	EXPECT_EQ(RunStrip("abc\n<span lang=x").result, -1);
	StripRun run = RunStrip("");
	EXPECT_EQ(run.output, "");
	EXPECT_EQ(RunStrip("q").output, "q");
}

// The byte-text rules.

struct PrefixCase {
	const char* text;
	const char* pattern;
	bool match;
};

TEST(MatchTagPrefix, FoldsOnlyAsciiLettersAndNeedsTheWholePattern)
{
	const PrefixCase cases[] = {
		{"<SPAN LANG=", "<span lang=", true},
		{"<span lang=", "<SPAN LANG=", true},
		{"<sp", "<span lang=", false},  // a text ending partway is no match
		{"", "<span", false},
		{"<span", "", true},
		{"<span>", "<span", true},
		{"<spam", "<span", false},
		{"[", "{", false},  // 0x5B and 0x7B differ by 0x20 but are no letters
		{"\xE9", "\xC9", false},  // bytes of 0x80 or more compare exactly
		{"@", "`", false},
	};
	for (const PrefixCase& c : cases)
		EXPECT_EQ(MatchTagPrefix(c.text, c.pattern), c.match) << c.text << " / " << c.pattern;
}

TEST(FindDelimiter, FollowsLeadByteRule)
{
	EXPECT_EQ(FindDelimiter("ab>c", 4, '>'), 2u);
	EXPECT_EQ(FindDelimiter("a\x81>>", 4, '>'), 3u);
	EXPECT_EQ(FindDelimiter("a\x81>", 3, '>'), 3u);
	EXPECT_EQ(FindDelimiter("a\x81", 2, '>'), 2u);
	EXPECT_EQ(FindDelimiter("\x81\x81>", 3, '>'), 2u);
}

TEST(FindDelimiter, LongTextsStepAsTheRuleSays)
{
	// Texts long enough for every way through the search: delimiters and
	// lead bytes scattered, in runs, or far in, checked against the rule
	// applied one byte at a time.
	const char alphabet[] = {'a', '>', '\x81', '\xE9', '\0', 'b', 'c', 'd'};
	unsigned seed = 777;
	for (int round = 0; round < 20000; ++round) {
		seed = seed * 1103515245u + 12345u;
		std::size_t length = (seed >> 8) % 90;
		unsigned spread = 2 + (seed >> 20) % 60;
		std::string text;
		for (std::size_t i = 0; i < length; ++i) {
			seed = seed * 1103515245u + 12345u;
			unsigned pick = (seed >> 8) % spread;
			text += pick < 8 ? alphabet[pick] : 'x';
		}
		std::size_t expected = 0;
		while (expected < length && text[expected] != '>')
			expected += IsLeadByte(text[expected]) ? 2 : 1;
		if (expected > length)
			expected = length;
		ASSERT_EQ(FindDelimiter(text.data(), length, '>'), expected) << text;
	}
}

}  // namespace
