// How either scan writes the line ends it keeps: as they are, or each
// bare LF as CR LF. Nothing else about a run may depend on the rule.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "strip/line_ends.h"
#include "strip/strip_spans.h"
#include "strip/strip_tags.h"
#include "tests/support/memory_stream.h"

namespace {

struct LineEndCase {
	const char* name;
	std::string input;
	std::string kept;   // written under kKeepLineEnds
	std::string crLf;   // written under kBareLfAsCrLf
	bool lineScan;      // the line scan cleans it the same way as the whole-tag scan
};

const LineEndCase kLineEndCases[] = {
	{"bare LF", "a\n<span lang=x>b</span>\nc", "a\nb\nc", "a\r\nb\r\nc", true},
	{"CR LF stays", "a\r\n<span lang=x>b</span>\r\n", "a\r\nb\r\n", "a\r\nb\r\n", true},
	{"lone CR stays", "a\r<span lang=x>b</span>\rc", "a\rb\rc", "a\rb\rc", true},
	{"LF right after a cut tag", "<span lang=x>\n</span>\n", "\n\n", "\r\n\r\n", true},
	// A cut between a lone CR and an LF makes the pair: the LF had no CR
	// before it in the page, so it alone is a line end the rule changes.
	{"cut between CR and LF", "a\r<span lang=x>\nb</span>", "a\r\nb", "a\r\r\nb", true},
	{"line ends of every kind", "1\n2\r\n3\r4\n\n\r\n", "1\n2\r\n3\r4\n\n\r\n", "1\r\n2\r\n3\r4\r\n\r\n\r\n", true},
	{"page without a tag", "a\nb\n", "a\nb\n", "a\r\nb\r\n", true},
	{"tag over a bare LF", "<span\nlang=x>a</span>\n", "a\n", "a\r\n", false},
	{"tag over CR LF and a lone CR", "<span\r\nlang=x\rtitle=y>a</span>\r\n", "a\r\n", "a\r\n", false},
};

void PrintTo(const LineEndCase& c, std::ostream* out)
{
	*out << c.name;
}

class LineEndRule : public testing::TestWithParam<LineEndCase> {};

TEST_P(LineEndRule, BothScansWriteTheLineEndsAsTheRuleSays)
{
	const LineEndCase& c = GetParam();
	for (std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{2}}) {
		SCOPED_TRACE("reads of " + std::to_string(chunk));
		EXPECT_EQ(RunStripTags(c.input, chunk, kKeepLineEnds).output, c.kept);
		EXPECT_EQ(RunStripTags(c.input, chunk, kBareLfAsCrLf).output, c.crLf);
		if (!c.lineScan)
			continue;
		std::size_t block = chunk == 0 ? kDefaultBlockSize : chunk;
		EXPECT_EQ(RunStrip(c.input, block, kKeepLineEnds).output, c.kept);
		EXPECT_EQ(RunStrip(c.input, block, kBareLfAsCrLf).output, c.crLf);
	}
}

INSTANTIATE_TEST_SUITE_P(Cases, LineEndRule, testing::ValuesIn(kLineEndCases),
    [](const testing::TestParamInfo<LineEndCase>& info) {
	    std::string name = info.param.name;
	    for (char& ch : name)
		    ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
	    return name;
    });

// A run that stops keeps what it wrote under either rule, and says the
// same about where and why.
TEST(LineEndRule, StoppedRunIsTheSameButForTheLineEnds)
{
	const std::string page = "ok\nfine\r\n<span lang=x\nstyle=y>z</span>\n";
	StripRun kept = RunStrip(page, kDefaultBlockSize, kKeepLineEnds);
	StripRun crLf = RunStrip(page, kDefaultBlockSize, kBareLfAsCrLf);
	EXPECT_EQ(kept.result, kStripTagUnended);
	EXPECT_EQ(crLf.result, kStripTagUnended);
	EXPECT_EQ(kept.output, "ok\nfine\r\n");
	EXPECT_EQ(crLf.output, "ok\r\nfine\r\n");
	EXPECT_EQ(kept.stop.line, 3);
	EXPECT_EQ(crLf.stop.line, 3);
	EXPECT_EQ(kept.stop.cause, kStopTagPastLine);
	EXPECT_EQ(crLf.stop.cause, kStopTagPastLine);
}

// A line of 4,095 bytes and its LF: under either rule the same pieces,
// so a tag the limit splits fails under both.
TEST(LineEndRule, PiecesDoNotDependOnTheRule)
{
	const std::string longLine = std::string(4090, 'a') + "<span lang=x>b</span>\n";
	for (LineEnds lineEnds : {kKeepLineEnds, kBareLfAsCrLf}) {
		StripRun run = RunStrip(longLine, kDefaultBlockSize, lineEnds);
		EXPECT_EQ(run.result, kStripTagUnended);
		EXPECT_EQ(run.stop.cause, kStopTagInLongLine);
		EXPECT_EQ(run.output, "");
	}
}

}  // namespace
