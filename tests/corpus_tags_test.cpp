// Both scans over every real page of the corpus, in memory. The whole-tag
// scan must clean every page that has no truly unended tag, leave no
// language span anywhere (by a search of its own), and take out exactly
// the tags the model cuts. The figures of both
// scans are printed for comparison.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/memory_stream.h"
#include "tests/support/strip_model.h"
#include "tests/support/tag_model.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> CorpusPages(const fs::path& folder)
{
	std::vector<fs::path> pages;
	for (const auto& entry : fs::recursive_directory_iterator(folder)) {
		std::string ext = entry.path().extension().string();
		std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
		if (entry.is_regular_file() && (ext == ".htm" || ext == ".html"))
			pages.push_back(entry.path());
	}
	std::sort(pages.begin(), pages.end());
	return pages;
}

std::string Lower(std::string text)
{
	for (char& c : text)
		c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
	return text;
}

// How many "<span" tags with whitespace after the name have an attribute
// named lang before their first '>', wherever they stand: comments and
// scripts are text like any other.
int LanguageSpansLeft(const std::string& text)
{
	const std::string outside = Lower(text);
	int left = 0;
	for (std::size_t at = outside.find("<span"); at != std::string::npos; at = outside.find("<span", at + 1)) {
		if (at + 5 >= outside.size() || !std::isspace(static_cast<unsigned char>(outside[at + 5])))
			continue;
		std::size_t end = outside.find('>', at);
		std::string tag = outside.substr(at, end == std::string::npos ? std::string::npos : end - at);
		for (std::size_t lang = tag.find("lang"); lang != std::string::npos; lang = tag.find("lang", lang + 1)) {
			std::size_t eq = tag.find_first_not_of(" \t\r\n\f", lang + 4);
			if (std::isspace(static_cast<unsigned char>(tag[lang - 1])) && eq != std::string::npos && tag[eq] == '=') {
				++left;
				break;
			}
		}
	}
	return left;
}

struct ScanFigures {
	int cleaned = 0;   // pages with tags removed
	int unended = 0;   // pages ending in -1
	std::int64_t removed = 0;
};

void Count(ScanFigures* figures, const StripRun& run)
{
	if (run.result == -1)
		++figures->unended;
	else if (run.result == 0 && run.removed > 0) {
		++figures->cleaned;
		figures->removed += run.removed;
	}
}

TEST(CorpusTags, WholeTagScanCleansEveryPageWithCompleteTags)
{
	const fs::path corpus = QUELLMARK_CORPUS_DIR;
	if (!fs::exists(corpus / "MANIFEST.tsv"))
		GTEST_SKIP() << "no corpus at " << corpus;
	std::vector<fs::path> pages = CorpusPages(corpus);
	ASSERT_GT(pages.size(), 100u);
	ScanFigures lines, tags;
	for (const fs::path& page : pages) {
		SCOPED_TRACE(page.string());
		const std::string original = ReadWholeFile(page);
		Count(&lines, RunStrip(original));
		StripRun run = RunStripTags(original, 0, kKeepLineEnds);
		Count(&tags, run);
		TagModelRun model = ModelStripTags(original, kKeepLineEnds);
		EXPECT_EQ(run.result, 0);
		EXPECT_EQ(run.removed, model.removed);
		EXPECT_TRUE(run.output == model.written) << "output differs from the model's";
		EXPECT_TRUE(RunStripTags(original).output == ModelStripTags(original).written)
		    << "output with bare LFs as CR LF differs from the model's";
		const std::string& cleaned = run.output;
		EXPECT_EQ(LanguageSpansLeft(cleaned), 0);
		// The model's cuts are span tags and nothing else went.
		std::size_t taken = 0;
		for (const auto& [begin, end] : model.cuts) {
			std::string cut = Lower(model.text.substr(begin, end - begin));
			EXPECT_TRUE(cut.rfind("<span", 0) == 0 || cut.rfind("</span", 0) == 0) << cut;
			EXPECT_EQ(cut.back(), '>');
			taken += end - begin;
		}
		EXPECT_EQ(cleaned.size() + taken, model.text.size());
		// The search finds as many in the page as the scan removed.
		EXPECT_EQ(LanguageSpansLeft(model.text), model.removed);
	}
	std::printf("%zu pages. Line scan: %d cleaned, %lld tags removed, %d end in -1.\n"
	            "Whole-tag scan: %d cleaned, %lld tags removed, %d end in -1.\n",
	    pages.size(), lines.cleaned, static_cast<long long>(lines.removed), lines.unended, tags.cleaned,
	    static_cast<long long>(tags.removed), tags.unended);
}

TEST(CorpusTags, IndependentSearchFindsWhatItShould)
{
	EXPECT_EQ(LanguageSpansLeft("<p><span lang=x>a</span><SPAN\r\nstyle=x LANG = 'y'>b</span>"), 2);
	EXPECT_EQ(LanguageSpansLeft("<span xml:lang=x><spanner lang=x><span langx=y><span lang>"), 0);
	EXPECT_EQ(LanguageSpansLeft("<!-- <span lang=x> --><script><span lang=x></script><style><span lang=y></style>"), 3);
	EXPECT_EQ(LanguageSpansLeft("<!-- a --><span lang=x>"), 1);
}

}  // namespace
