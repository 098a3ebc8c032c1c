#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "strip/byte_channel.h"
#include "strip/block_reader.h"
#include "strip/block_writer.h"
#include "strip/strip_tags.h"
#include "tests/support/memory_stream.h"
#include "tests/support/strip_cases.h"
#include "tests/support/strip_check.h"
#include "tests/support/strip_model.h"
#include "tests/support/tag_model.h"
#include "tests/support/temp_folder.h"

namespace {

class TagCaseTest : public testing::TestWithParam<StripCase> {};

// Reads of 1, 2 and 3 bytes put a block boundary at every byte, CR LF
// pairs included.
TEST_P(TagCaseTest, GivesOutputResultAndCountWhateverTheBlocks)
{
	const StripCase& c = GetParam();
	for (std::size_t chunk : {0, 1, 2, 3, 7}) {
		SCOPED_TRACE("reads of " + std::to_string(chunk));
		StripRun run = RunStripTags(c.input, chunk, kKeepLineEnds);
		EXPECT_EQ(run.result, c.result);
		EXPECT_EQ(run.removed, c.removed);
		EXPECT_EQ(run.output, c.output);
		StripRun crLf = RunStripTags(c.input, chunk, kBareLfAsCrLf);
		EXPECT_EQ(crLf.output, ModelStripTags(c.input, kBareLfAsCrLf).written);
	}
}

TEST_P(TagCaseTest, ModelGivesTheSame)
{
	const StripCase& c = GetParam();
	TagModelRun model = ModelStripTags(c.input, kKeepLineEnds);
	EXPECT_EQ(model.written, c.output);
	EXPECT_EQ(model.result, c.result);
	EXPECT_EQ(model.removed, c.removed);
}

TEST_P(TagCaseTest, PassesTheFuzzChecks)
{
	EXPECT_EQ(CheckStripTags(GetParam().input), "");
	EXPECT_EQ(CheckRunProperties(GetParam().input), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, TagCaseTest, testing::ValuesIn(kTagCases, kTagCases + kTagCaseCount),
    [](const testing::TestParamInfo<StripCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A span start tag is read over at most 4,095 bytes from its '<': a
// longer one whose lang comes within them never ends, and any other stays,
// its bytes scanned as text.

struct LongTag {
	const char* name;
	std::string head;  // before the long value
	std::string tail;  // after it
	bool lang;
	bool langFirst;  // lang stands in the head
};

class LongTagTest : public testing::TestWithParam<LongTag> {};

std::string Filler(std::size_t size)
{
	std::string value;
	for (std::size_t i = 0; value.size() < size; ++i)
		value += (i % 9 == 8) ? "\r\n" : "mso-x:" + std::to_string(i) + ";";
	return value;
}

TEST_P(LongTagTest, IsCutWithinItsReachAndNeverEndsPastIt)
{
	const LongTag& t = GetParam();
	for (std::size_t length : {std::size_t{100}, std::size_t{3900}, std::size_t{5000}, std::size_t{300000}}) {
		const std::string tag = t.head + Filler(length) + t.tail;
		const std::string page = "before\r\n" + tag + "inside</span>after\r\n";
		bool within = tag.size() <= 4095;
		for (std::size_t chunk : {std::size_t{0}, std::size_t{3}, std::size_t{4096}}) {
			SCOPED_TRACE(std::to_string(tag.size()) + "-byte tag, reads of " + std::to_string(chunk));
			StripRun run = RunStripTags(page, chunk);
			TagModelRun model = ModelStripTags(page);
			bool cut = t.lang && within;
			bool unended = t.langFirst && !within;
			EXPECT_EQ(run.result, unended ? kStripTagUnended : 0);
			EXPECT_EQ(run.removed, cut ? 1 : 0);
			EXPECT_TRUE(run.output == model.written) << "output differs, " << run.output.size() << " bytes";
			if (cut)
				EXPECT_EQ(run.output, "before\r\ninsideafter\r\n");
			else if (unended)
				EXPECT_EQ(run.output, "before\r\n");
			else
				EXPECT_TRUE(run.output == page);
		}
	}
}

const LongTag kLongTags[] = {
	{"LangAtTheEnd", "<span style='", "' lang=EN-US>", true, false},
	{"NoLang", "<span style=\"", "\" class=x>", false, false},
	{"LangOnlyInsideValue", "<span title='lang=x ", "'>", false, false},
	{"LangAtTheStart", "<span lang=ja style='", "'>", true, true},
};

INSTANTIATE_TEST_SUITE_P(Tags, LongTagTest, testing::ValuesIn(kLongTags),
    [](const testing::TestParamInfo<LongTag>& info) { return std::string(info.param.name); });

// A page of the tag shapes the scan reads each its own way: runs of whole
// tags, values that hide '<' and '>', Word's long style values and tags
// over lines, script and style, comments, '<' that begins no tag. Read in
// blocks of every size from 1 byte up, a block boundary falls inside each
// shape, in names, quoted values and between whole tags.
std::string MixedTagPage()
{
	const char* const parts[] = {"<p class=\"MsoNormal\">", "</p>", "<td width=\"50%\">", "<tr>", "</tr>",
	    "<b>", "</b>", "<span class=x>", "</span>", "</SPAN\r\n>", "<span lang=x>", "<SPAN LANG = 'JA'>",
	    "<span lang=\"EN-US\" style='font-size:12.0pt;mso-fareast-font-family:\r\n\"MS Mincho\"'>",
	    "<span\r\nstyle='mso-x:\">\"' lang=JA>", "<a title=\"<span lang=x>\" href=x>", "<img alt='>' src=a>",
	    "<p title=a\"b>", "<span lang=x title=a\"b>", "<span/lang=x>", "<spanner lang=x>", "<span />",
	    "<script>if (a<b) s = '<span lang=x>';</script>", "<style>p{}</style >", "<!-- <span lang=x> -->",
	    "<!DOCTYPE html>", "< b", "a<3", "\r\n", "\n", "\x82\xA0", "words "};
	const std::size_t count = sizeof parts / sizeof parts[0];
	std::string page;
	unsigned seed = 1234;
	while (page.size() < 120000) {
		seed = seed * 1103515245u + 12345u;
		unsigned pick = (seed >> 16) % (count + 2);
		if (pick < count) {
			page += parts[pick];
		} else {
			// A long quoted value, as Word writes style, over lines now and then.
			std::string value = Filler(20 + (seed >> 4) % 6000);
			page += pick == count ? "<span style='" + value + "' lang=EN-US>" : "<p style=\"" + value + "\">";
		}
	}
	return page + "end\r\n";
}

TEST(StripTagsBlocks, MixedPageAsTheModelCleansItWhateverTheBlocks)
{
	const std::string page = MixedTagPage();
	for (LineEnds lineEnds : {kBareLfAsCrLf, kKeepLineEnds}) {
		TagModelRun model = ModelStripTags(page, lineEnds);
		ASSERT_EQ(model.result, 0);
		ASSERT_GE(model.removed, 80) << "the fixture lost its spans";
		const std::string expected = model.written;
		// The same page cut short inside a language tag's quoted value
		// fails, having written what came before it.
		const std::string cut = page + "<span lang=x title='" + Filler(9000);
		TagModelRun cutModel = ModelStripTags(cut, lineEnds);
		const std::string cutExpected = cutModel.written;
		for (std::size_t block : {1, 2, 3, 7, 15, 16, 17, 63, 64, 65, 4095, 4096, 4097, 65536, 1 << 20}) {
			{
				SCOPED_TRACE("blocks of " + std::to_string(block) +
				    (lineEnds == kKeepLineEnds ? ", line ends kept" : ", bare LF as CR LF"));
				StripRun run = RunStripTags(page, block, lineEnds);
				EXPECT_EQ(run.result, 0);
				EXPECT_EQ(run.removed, model.removed);
				EXPECT_TRUE(run.output == expected) << run.output.size() << " bytes written, " << expected.size()
				                                    << " expected";
				StripRun failed = RunStripTags(cut, block, lineEnds);
				EXPECT_EQ(failed.result, kStripTagUnended);
				EXPECT_TRUE(failed.output == cutExpected) << "the output before the unended tag differs";
			}
		}
	}
}

// A block without a bare LF hands its runs on unsearched: the one bare LF
// of a page, on either side of each 64-byte step of the search for them
// and at the start of a block, still goes out as CR LF.
TEST(StripTagsLineEnds, LoneBareLineFeedAnywhereInTheBlock)
{
	for (std::size_t at = 60; at <= 132; ++at) {
		std::string input = std::string(at, 'a') + "\nb<span lang=x>c</span>d\r\ne";
		std::string expected = std::string(at, 'a') + "\r\nbcd\r\ne";
		for (std::size_t chunk : {std::size_t{0}, at, at + 1}) {
			StripRun run = RunStripTags(input, chunk);
			EXPECT_EQ(run.result, 0) << at << " in chunks of " << chunk;
			EXPECT_EQ(run.output, expected) << at << " in chunks of " << chunk;
		}
		// A CR just before the LF, at the end of a block too, keeps it as it is.
		std::string crLf = std::string(at, 'a') + "\r\nb<span lang=x>c</span>d";
		EXPECT_EQ(RunStripTags(crLf, at + 1).output, std::string(at, 'a') + "\r\nbcd") << at;
	}
}

// Span tags whose values never close overlap one another for the whole
// page: what a cut could change is held back only as far as a tag
// reaches, over any number of windows, and a language tag among them is
// cut as the model cuts it.
TEST(StripTagsBlocks, OverlappingKeptTagsOverManyWindows)
{
	for (int every : {0, 7001}) {
		std::string page;
		for (int i = 1; i <= 20000; ++i)
			page += every != 0 && i % every == 0 ? "<span lang=x>a</span>" : "<span a=\"";
		page += "\">end\n";
		TagModelRun model = ModelStripTags(page);
		ASSERT_EQ(model.result, 0);
		for (std::size_t block : {std::size_t{1}, std::size_t{4095}, std::size_t{65536}, std::size_t{1} << 20}) {
			StripRun run = RunStripTags(page, block);
			EXPECT_EQ(run.result, 0) << block;
			EXPECT_EQ(run.removed, model.removed) << block;
			EXPECT_TRUE(run.output == model.written) << "blocks of " << block << ", a language tag every " << every;
		}
	}
}

// Stream failures.

TEST(StripTagsFailures, WriteErrorIsPositiveAndStopsReading)
{
	std::string page;
	for (int i = 0; i < 20000; ++i)
		page += "<p><span\nlang=x>line</span></p>\n";
	MemorySource source;
	source.bytes = page;
	MemorySink sink;
	sink.room = 1000;
	// Blocks far smaller than the page, so the error is met on the way.
	BlockReader* in = OpenMemoryBlockReader(&source, 4096);
	BlockWriter* out = OpenMemoryBlockWriter(&sink, 8 * 1024);
	std::int64_t removed = 0;
	EXPECT_EQ(StripTags(in, out, kBareLfAsCrLf, &removed), 28);
	CloseBlockReader(in);
	EXPECT_EQ(CloseBlockWriter(out), 28);
	EXPECT_EQ(sink.bytes, ModelStripTags(page).written.substr(0, 1000));
	EXPECT_LT(source.at, page.size());
}

TEST(StripTagsFailures, ReadErrorIsNoEndOfInput)
{
	// Failing inside a tag, inside a comment and between tags: the run
	// reports the read error, never -1 nor success.
	const std::string page = std::string(70000, 'x') + "<span lang=x\n>a</span><!-- b -->c";
	for (std::size_t failAt : {std::size_t{70003}, std::size_t{70020}, std::size_t{70026}, page.size()}) {
		MemorySource source;
		source.bytes = page;
		source.chunk = 4096;
		source.failAt = failAt;
		MemorySink sink;
		EXPECT_EQ(RunStripTagsBetween(&source, &sink).result, 5) << "failing at " << failAt;
	}
}

TEST(StripTagsFailures, RunAfterFailureStartsClean)
{
	// The first run stops inside a language span, inside a held tag and
	// deep in nested levels; nothing of it may reach the next run.
	std::string first = "<span lang=x><span lang=y><span class=k>" + std::string(5000, 'a') + "<span lang=z title='";
	EXPECT_EQ(RunStripTags(first, 3).result, -1);
	StripRun second = RunStripTags("A</span>B<span lang=z>C</span>", 3);
	EXPECT_EQ(second.result, 0);
	EXPECT_EQ(second.removed, 1);
	EXPECT_EQ(second.output, "A</span>BC");
}

TEST(StripTagsNesting, HalfAMillionNestedSpansOfBothKinds)
{
	const int depth = 500000;
	std::string open, close;
	for (int i = 0; i < depth; ++i) {
		open += i % 2 ? "<span\nlang=x>" : "<span class=k>";
		close += "</span>";
	}
	std::string kept;
	for (int i = 0; i < depth; ++i)
		kept += i % 2 ? "" : "<span class=k>";
	std::string keptClose;
	for (int i = 0; i < depth / 2; ++i)
		keptClose += "</span>";
	StripRun run = RunStripTags(open + "core" + close + "</span>");
	EXPECT_EQ(run.result, 0);
	EXPECT_EQ(run.removed, depth / 2);
	EXPECT_TRUE(run.output == kept + "core" + keptClose + "</span>");
}

}  // namespace
