// Cleans every real page of the corpus and checks what an independent
// reader would trust: the result is the page with exactly the removed tags
// taken out, the previous content is the backup byte for byte, and a page
// without language tags is left exactly as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "strip/line_ends.h"
#include "filejob/system_line_ends.h"
#include "tests/support/pages.h"
#include "tests/support/tag_removal.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

struct CorpusPage {
	std::string file;
	int languageTags;  // occurrences of "<span lang=", any case
};

std::vector<CorpusPage> ReadManifest(const fs::path& folder)
{
	std::vector<CorpusPage> pages;
	std::ifstream manifest(folder / "MANIFEST.tsv");
	std::string row;
	std::getline(manifest, row);  // the header
	while (std::getline(manifest, row)) {
		std::vector<std::string> columns;
		std::stringstream fields(row);
		for (std::string column; std::getline(fields, column, '\t');)
			columns.push_back(column);
		if (columns.size() >= 8)
			pages.push_back({columns[0], std::stoi(columns[7])});
	}
	return pages;
}

// Pages whose language tags go on in the next line, or that the 4,095-byte
// reads split inside a tag: those runs fail with -1 and leave the page.
const std::set<std::string> kPagesThatFail = {
	"cwps98/yaw/new_page_1.htm",
	"cwps98/yaw/new_page_2.htm",
	"miraiken/before2013/20120515index.html",
	"miraiken/before2013/Circle020021.html",
	"miraiken/before2013/Circle_march1.html",
	"miraiken/before2013/Contents09.html",
	"miraiken/before2013/Contents09_13.html",
	"miraiken/before2013/access.html",
	"miraiken/before2013/announce_g001.html",
	"miraiken/before2013/link.html",
	"miraiken/before2013/staff.html",
	"miraiken/before2013/unused_html/Circle02001.html",
	"miraiken/before2013/unused_html/Circle04012.html",
};

const std::regex kReasonOfAPageThatFails("Error -1\nLine [1-9][0-9]*: (the tag to remove goes on"
    " in the next line|the line is longer than 4,095 bytes and is split inside the tag to"
    " remove)\\.\n\n\n");

std::string WithoutCrLf(const std::string& text)
{
	std::string out;
	out.reserve(text.size());
	for (std::size_t i = 0; i < text.size(); ++i) {
		if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
			out += text[i];
	}
	return out;
}

TEST(Corpus, EveryRealPageIsCleanedOrLeftAsItWas)
{
	const fs::path corpus = QUELLMARK_CORPUS_DIR;
	if (!fs::exists(corpus / "MANIFEST.tsv"))
		GTEST_SKIP() << "no corpus at " << corpus;
	std::vector<CorpusPage> pages = ReadManifest(corpus);
	ASSERT_GT(pages.size(), 100u);
	TempFolder folder;
	for (const CorpusPage& page : pages) {
		SCOPED_TRACE(page.file);
		const std::string original = ReadWholeFile(corpus / page.file);
		ASSERT_FALSE(original.empty());
		folder.Write(page.file, original);
		const std::string path = folder / page.file;
		fs::path stem = fs::path(path).replace_extension();
		const std::string said = CaptureJob(path);
		const std::string head = "FILE : " + path + "\n";
		ASSERT_EQ(said.substr(0, head.size()), head);
		const std::string report = said.substr(head.size());
		const std::string cleaned = ReadWholeFile(path);

		if (kPagesThatFail.count(page.file)) {
			// Each of them is one the whole-tag scan can clean, and the
			// reason line says so by its cause.
			EXPECT_TRUE(std::regex_match(report, kReasonOfAPageThatFails)) << report;
			EXPECT_EQ(cleaned, original);
			EXPECT_FALSE(fs::exists(stem.string() + ".bak"));
		} else if (original.starts_with("\xFF\xFE") || original.starts_with("\xFE\xFF")) {
			// Saved as UTF-16: no scan reads its tags, and the run says so.
			EXPECT_EQ(report, "The page is saved as UTF-16 (it begins with a byte-order mark) and was"
			                  " not cleaned; saved in the system's code page, it can be.\n\n\n");
			EXPECT_EQ(cleaned, original);
			EXPECT_FALSE(fs::exists(stem.string() + ".bak"));
			EXPECT_FALSE(fs::exists(stem.string() + ".tmp"));
		} else if (page.languageTags == 0) {
			EXPECT_EQ(report, "No tag has been removed.\n" + TagsLeftLine(original) + "\n\n");
			EXPECT_EQ(cleaned, original);
			EXPECT_FALSE(fs::exists(stem.string() + ".bak"));
			EXPECT_FALSE(fs::exists(stem.string() + ".tmp"));
		} else {
			// A count of what remains, by the whole-tag model, follows.
			EXPECT_EQ(report, std::to_string(page.languageTags) + " tags have been removed.\n" +
			        TagsLeftLine(cleaned) + "\n\n");
			EXPECT_EQ(ReadWholeFile(stem.string() + ".bak"), original);
			EXPECT_TRUE(IsTagRemoval(WithoutCrLf(original), WithoutCrLf(cleaned), page.languageTags));
			// Where the system keeps line ends, nothing but the tags went.
			if (SystemLineEnds() == kKeepLineEnds) {
				EXPECT_TRUE(IsTagRemoval(original, cleaned, page.languageTags));
			}
			EXPECT_EQ(cleaned.find("<span lang="), std::string::npos);
		}
	}
}

TEST(Corpus, CheckerRejectsWhatIsNoTagRemoval)
{
	EXPECT_TRUE(IsTagRemoval("a<span lang=x>b</span>c", "abc", 1));
	EXPECT_FALSE(IsTagRemoval("a<span lang=x>b</span>c", "abc", 0));
	EXPECT_FALSE(IsTagRemoval("a<span lang=x>b</span>c", "ab", kAnyOpenings));
	EXPECT_FALSE(IsTagRemoval("a<b>c", "ac", kAnyOpenings));
	EXPECT_FALSE(IsTagRemoval("a<span lang=x\n>c", "ac", kAnyOpenings));
	EXPECT_TRUE(IsTagRemoval("</span></span></p>", "</span></p>", 0));
	EXPECT_TRUE(IsTagRemoval("<span lang=x><span lang=y>a", "a", 2));
	EXPECT_FALSE(IsTagRemoval("<span lang=x>a<span lang=y>b", "ab", 1));
	// A run that stopped early: only the input up to a given length counts.
	EXPECT_TRUE(IsTagRemoval("a\n<span lang=x\n", "a\n", kAnyOpenings, {2}));
	EXPECT_FALSE(IsTagRemoval("ab\n<span lang=x\n", "a", kAnyOpenings, {3}));
}

}  // namespace
