#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/byte_channel.h"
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
// pairs included; holds of 0 and 1 byte make every tag that crosses one
// be read again.
TEST_P(TagCaseTest, GivesOutputResultAndCountWhateverTheBlocksAndHold)
{
	const StripCase& c = GetParam();
	const std::string least = WithCrLf(c.output);
	for (std::size_t chunk : {0, 1, 2, 3, 7}) {
		for (std::size_t hold : {0, 1, 4, 4096}) {
			SCOPED_TRACE("reads of " + std::to_string(chunk) + ", hold " + std::to_string(hold));
			StripRun run = RunStripTags(c.input, chunk, hold);
			EXPECT_EQ(run.result, c.result);
			EXPECT_EQ(run.removed, c.removed);
			if (c.result == 0)
				EXPECT_EQ(run.output, least);
			else
				EXPECT_EQ(run.output.substr(0, least.size()), least);
		}
	}
}

TEST_P(TagCaseTest, ModelGivesTheSame)
{
	const StripCase& c = GetParam();
	TagModelRun model = ModelStripTags(c.input);
	EXPECT_EQ(model.written, c.output);
	EXPECT_EQ(model.result, c.result);
	EXPECT_EQ(model.removed, c.removed);
}

TEST_P(TagCaseTest, PassesTheFuzzChecks)
{
	EXPECT_EQ(CheckStripTags(GetParam().input), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, TagCaseTest, testing::ValuesIn(kTagCases, kTagCases + kTagCaseCount),
    [](const testing::TestParamInfo<StripCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A tag far longer than the hold, and than a block of the stream: its fate
// is known only at its end, so what the hold let go is read again.

struct LongTag {
	const char* name;
	std::string head;  // before the long value
	std::string tail;  // after it
	bool cut;
};

class LongTagTest : public testing::TestWithParam<LongTag> {};

std::string Filler(std::size_t size)
{
	std::string value;
	for (std::size_t i = 0; value.size() < size; ++i)
		value += (i % 9 == 8) ? "\r\n" : "mso-x:" + std::to_string(i) + ";";
	return value;
}

TEST_P(LongTagTest, IsCutOrKeptWholeWhateverItsLength)
{
	const LongTag& t = GetParam();
	for (std::size_t length : {std::size_t{100}, std::size_t{70000}, std::size_t{300000}}) {
		const std::string tag = t.head + Filler(length) + t.tail;
		const std::string page = "before\r\n" + tag + "inside</span>after\r\n";
		const std::string kept = t.cut ? "before\r\ninsideafter\r\n" : page;
		for (std::size_t chunk : {std::size_t{0}, std::size_t{3}, std::size_t{4096}}) {
			for (std::size_t hold : {std::size_t{0}, std::size_t{16}, std::size_t{4096}, kTagHoldSize}) {
				SCOPED_TRACE(std::to_string(length) + "-byte tag, reads of " + std::to_string(chunk) +
				    ", hold " + std::to_string(hold));
				StripRun run = RunStripTags(page, chunk, hold);
				EXPECT_EQ(run.result, 0);
				EXPECT_EQ(run.removed, t.cut ? 1 : 0);
				EXPECT_TRUE(run.output == kept) << "output differs, " << run.output.size() << " bytes";
			}
		}
	}
}

const LongTag kLongTags[] = {
	{"LangAtTheEnd", "<span style='", "' lang=EN-US>", true},
	{"NoLang", "<span style=\"", "\" class=x>", false},
	{"LangOnlyInsideValue", "<span title='lang=x ", "'>", false},
	{"LangAtTheStart", "<span lang=ja style='", "'>", true},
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
		const std::string expected = AsWritten(model, model.written);
		// The same page cut short inside a long quoted value fails, having
		// written what came before it.
		const std::string cut = page + "<p title='" + Filler(9000);
		TagModelRun cutModel = ModelStripTags(cut, lineEnds);
		const std::string cutExpected = AsWritten(cutModel, cutModel.written);
		for (std::size_t block : {1, 2, 3, 7, 15, 16, 17, 63, 64, 65, 4095, 4096, 4097, 65536, 1 << 20}) {
			for (std::size_t hold : {std::size_t{0}, std::size_t{100}, kTagHoldSize}) {
				SCOPED_TRACE("blocks of " + std::to_string(block) + ", hold " + std::to_string(hold) +
				    (lineEnds == kKeepLineEnds ? ", line ends kept" : ", bare LF as CR LF"));
				StripRun run = RunStripTags(page, block, hold, lineEnds);
				EXPECT_EQ(run.result, 0);
				EXPECT_EQ(run.removed, model.removed);
				EXPECT_TRUE(run.output == expected) << run.output.size() << " bytes written, " << expected.size()
				                                    << " expected";
				StripRun failed = RunStripTags(cut, block, hold, lineEnds);
				EXPECT_EQ(failed.result, kStripTagUnended);
				EXPECT_TRUE(failed.output.compare(0, cutExpected.size(), cutExpected) == 0)
				    << "the output before the unended tag differs";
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

TEST(StripTagsReplay, TagLongerThanTheBlockNeedsASeekableInput)
{
	const std::string page = "<span style='" + Filler(200000) + "'>a</span>";
	MemorySource source;
	source.bytes = page;
	source.seekable = false;
	source.chunk = 64 * 1024;
	MemorySink sink;
	EXPECT_EQ(RunStripTagsBetween(&source, &sink).result, ESPIPE);  // an error, never a page with the tag lost
}

// An input that loses its bytes once it has been read to a point, as a
// page another program rewrites during the run.
struct ShrinkingSource {
	std::string bytes;
	std::size_t at = 0;
	std::size_t shrinkAfter;
};

long ReadShrinking(void* context, unsigned char* buffer, std::size_t size, int*)
{
	auto* source = static_cast<ShrinkingSource*>(context);
	if (source->at >= source->bytes.size())
		return 0;
	std::size_t n = std::min(size, source->bytes.size() - source->at);
	std::memcpy(buffer, source->bytes.data() + source->at, n);
	source->at += n;
	if (source->at >= source->shrinkAfter)
		source->bytes.resize(10);
	return static_cast<long>(n);
}

int SeekShrinking(void* context, std::int64_t offset)
{
	static_cast<ShrinkingSource*>(context)->at = static_cast<std::size_t>(offset);
	return 0;
}

TEST(StripTagsReplay, InputThatShrankIsAnError)
{
	std::string page = "<span style='" + Filler(200000) + "'>a</span>";
	ShrinkingSource source{page, 0, page.size()};
	BlockReader* in = OpenBlockReader(ByteChannel{ReadShrinking, nullptr, nullptr, &source, SeekShrinking},
	    64 * 1024);
	MemorySink sink;
	BlockWriter* out = OpenMemoryBlockWriter(&sink);
	std::int64_t removed = 0;
	EXPECT_EQ(StripTags(in, out, kBareLfAsCrLf, &removed), EIO);
	CloseBlockReader(in);
	CloseBlockWriter(out);
}

TEST(StripTagsReplay, FileIsReadAgainThroughItsOwnSeek)
{
	TempFolder folder;
	const std::string page = "x<span style='" + Filler(200000) + "'>a</span><span\r\nclass='" +
	    Filler(150000) + "' lang=en>b</span>\r\n";
	folder.Write("page.htm", page);
	OpenedPage opened;
	ASSERT_EQ(OpenPage((folder / "page.htm").c_str(), &opened), 0);
	// Blocks smaller than the tags, so that the hold lets go of them.
	BlockReader* in = OpenBlockReader(FileChannelLeftOpen(opened.file), 64 * 1024, opened.size);
	MemorySink sink;
	BlockWriter* out = OpenMemoryBlockWriter(&sink);
	std::int64_t removed = 0;
	EXPECT_EQ(StripTags(in, out, kBareLfAsCrLf, &removed), 0);
	EXPECT_EQ(CloseBlockReader(in), 0);
	EXPECT_EQ(CloseBlockWriter(out), 0);
	CloseFile(opened.file);
	EXPECT_EQ(removed, 1);
	EXPECT_TRUE(sink.bytes == WithCrLf(ModelStripTags(page).written));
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
	EXPECT_EQ(sink.bytes, WithCrLf(ModelStripTags(page).written).substr(0, 1000));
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
	std::string first = "<span lang=x><span lang=y><span class=k>" + std::string(5000, 'a') + "<span title='";
	EXPECT_EQ(RunStripTags(first, 3, 16).result, -1);
	StripRun second = RunStripTags("A</span>B<span lang=z>C</span>", 3, 16);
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
