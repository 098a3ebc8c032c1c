// The model first earns trust on the table of cases, then the stripper is
// held against it over every real page, every case and every input the
// fuzzer ever found at fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "strip/block_reader.h"
#include "strip/strip_tags.h"
#include "tests/support/memory_stream.h"
#include "tests/support/strip_cases.h"
#include "tests/support/strip_check.h"
#include "tests/support/strip_model.h"
#include "tests/support/tag_model.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> FilesBelow(const fs::path& folder)
{
	std::vector<fs::path> files;
	std::error_code error;
	for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
		if (entry.is_regular_file() && entry.path().filename() != "README.md")
			files.push_back(entry.path());
	}
	std::sort(files.begin(), files.end());
	return files;
}

TEST(StripModel, GivesTheTableOfCases)
{
	for (std::size_t i = 0; i < kStripCaseCount; ++i) {
		const StripCase& c = kStripCases[i];
		ModelRun run = ModelStrip(c.input);
		EXPECT_EQ(run.written, c.output) << c.name;
		EXPECT_EQ(run.result, c.result) << c.name;
		EXPECT_EQ(run.removed, c.removed) << c.name;
	}
}

TEST(StripModel, CutsPiecesAsLineReadsDo)
{
	std::string text = std::string(4095, 'a') + "b\n" + std::string(4094, 'c') + "\n" + "d";
	std::vector<std::string> pieces = CutIntoPieces(text);
	ASSERT_EQ(pieces.size(), 4u);
	EXPECT_EQ(pieces[0], std::string(4095, 'a'));
	EXPECT_EQ(pieces[1], "b\n");
	EXPECT_EQ(pieces[2], std::string(4094, 'c') + "\n");
	EXPECT_EQ(pieces[3], "d");
	EXPECT_EQ(DecodeTextMode("a\r\r\nb\r"), "a\r\nb\r");
}

TEST(StripAgainstModel, TableOfCases)
{
	for (std::size_t i = 0; i < kStripCaseCount; ++i)
		EXPECT_EQ(CheckStripSpans(kStripCases[i].input), "") << kStripCases[i].name;
}

TEST(StripAgainstModel, PieceBoundaries)
{
	// A tag, a CR LF pair or a lead byte at every place near the 4,095-byte
	// boundary of a long line.
	const std::string tails[] = {
		"<span lang=x>b</span>c\r\n", "</span>z\n", "<span>q</span>\r\n",
		"\r\n<span lang=x>y</span>", "\xE9>\n", "<span lang=\"\xE9>\">k</span>",
	};
	for (const std::string& tail : tails) {
		for (std::size_t head = 4070; head <= 4100; ++head) {
			std::string input = "<span lang=a>" + std::string(head, 'h') + tail;
			EXPECT_EQ(CheckStripSpans(input), "") << head << " + " << tail;
		}
	}
}

TEST(StripAgainstModel, KeptRunsOverManyPieces)
{
	// Lines that cut nothing, past a piece and an output block of 8 KiB,
	// then what ends the kept run: a bare LF, a cut, a cut in the piece
	// that fails, a lone CR, the end of the input. The model check picks
	// its own reads and blocks; whole reads into large blocks, where a
	// run grows longest, are checked against the expected bytes as well.
	struct RunEnd {
		const char* input;
		const char* kept;
		bool fails;
	};
	const RunEnd ends[] = {
		{"bare\n", "bare\r\n", false},
		{"a<span lang=x>b</span>c\r\n", "abc\r\n", false},
		{"x<span lang=y>z</span><span lang=w\r\n", "", true},
		{"cr\rcr\n<span lang=q>r</span>\n", "cr\rcr\r\nr\r\n", false},
		{"tail", "tail", false},
	};
	for (std::size_t lines : {1000u, 2100u, 17000u}) {
		std::string lineRun;
		for (std::size_t n = 0; n < lines; ++n)
			lineRun += n % 7 == 0 ? "<p>line</p>\r\n" : "line\r\n";
		for (const RunEnd& end : ends) {
			std::string input = lineRun + end.input + lineRun + end.input;
			EXPECT_EQ(CheckStripSpans(input), "") << lines << " + " << end.input;
			std::string kept = end.fails ? lineRun : lineRun + end.kept + lineRun + end.kept;
			for (std::size_t block : {std::size_t{4096}, kDefaultBlockSize}) {
				StripRun run = RunStrip(input, block);
				EXPECT_EQ(run.result, end.fails ? -1 : 0) << lines << " + " << end.input;
				EXPECT_TRUE(run.output == kept) << lines << " + " << end.input << " in blocks of " << block;
			}
		}
	}
}

// The pages of the corpus; none where there is no corpus.
std::vector<fs::path> CorpusPages()
{
	const fs::path corpus = QUELLMARK_CORPUS_DIR;
	std::vector<fs::path> pages;
	if (!fs::exists(corpus / "MANIFEST.tsv"))
		return pages;
	for (const fs::path& page : FilesBelow(corpus)) {
		if (page.extension() == ".htm" || page.extension() == ".html")
			pages.push_back(page);
	}
	return pages;
}

// Calls check with each page of the corpus and its bytes. False, calling
// nothing, where there is no corpus.
bool CheckEveryCorpusPage(const std::function<void(const fs::path&, const std::string&)>& check)
{
	const std::vector<fs::path> pages = CorpusPages();
	if (pages.empty())
		return false;
	EXPECT_GT(pages.size(), 100u);
	for (const fs::path& page : pages)
		check(page, ReadWholeFile(page));
	return true;
}

TEST(StripAgainstModel, EveryRealPage)
{
	bool found = CheckEveryCorpusPage([](const fs::path& page, const std::string& bytes) {
		EXPECT_LE(ModelStrip(bytes).depth, kCheckedDepth) << page << " nests too deep to check";
		EXPECT_EQ(CheckStripSpans(bytes), "") << page;
	});
	if (!found)
		GTEST_SKIP() << "no corpus at " << QUELLMARK_CORPUS_DIR;
}

// Both scans under both rules for line ends, with reads of every size
// from one byte up, on every real page: each piece end, tag and line end
// falls on a block boundary somewhere.
TEST(StripAgainstModel, EveryRealPageUnderBothLineEndRulesInBlocksOfEverySize)
{
	bool found = CheckEveryCorpusPage([](const fs::path& page, const std::string& bytes) {
		for (LineEnds lineEnds : {kBareLfAsCrLf, kKeepLineEnds}) {
			ModelRun lines = ModelStrip(bytes, lineEnds);
			TagModelRun tags = ModelStripTags(bytes, lineEnds);
			const std::string tagsWritten = tags.written;
			for (std::size_t block : {std::size_t{1}, std::size_t{63}, std::size_t{4095}, std::size_t{4096},
			         std::size_t{4097}, std::size_t{65536}, kDefaultBlockSize}) {
				SCOPED_TRACE(page.string() + ", blocks of " + std::to_string(block) +
				    (lineEnds == kKeepLineEnds ? ", line ends kept" : ", bare LF as CR LF"));
				StripRun run = RunStrip(bytes, block, lineEnds);
				EXPECT_EQ(run.result, lines.result);
				EXPECT_EQ(run.removed, lines.removed);
				EXPECT_TRUE(run.output == lines.bytes) << "the line scan differs from its model";
				StripRun whole = RunStripTags(bytes, block, lineEnds);
				EXPECT_EQ(whole.result, tags.result);
				EXPECT_EQ(whole.removed, tags.removed);
				EXPECT_TRUE(whole.output == tagsWritten) << "the whole-tag scan differs from its model";
			}
		}
	});
	if (!found)
		GTEST_SKIP() << "no corpus at " << QUELLMARK_CORPUS_DIR;
}

TEST(StripAgainstModel, EveryInputTheFuzzerFoundAtFault)
{
	for (const fs::path& input : FilesBelow(QUELLMARK_FUZZ_FINDS_DIR)) {
		if (input.filename() == "README.md")
			continue;
		const std::string page = ReadWholeFile(input);
		EXPECT_EQ(CheckStripSpans(page), "") << input;
		EXPECT_EQ(CheckStripTags(page), "") << input;
		EXPECT_EQ(CheckRunProperties(page), "") << input;
	}
}

}  // namespace
