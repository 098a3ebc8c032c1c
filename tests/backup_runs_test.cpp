// One run leaves a site clean, and no later run loses an original: the
// offer for pages with language tags left, the cleaning of those pages
// from their backups, and runs in a row over the same pages, held against
// the independent models of both scans.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/expected_texts.h"
#include "tests/support/pages.h"
#include "tests/support/program_run.h"
#include "tests/support/strip_model.h"
#include "tests/support/tag_model.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tree_snapshot.h"

namespace fs = std::filesystem;

namespace {

// The line scan cleans one tag and leaves two: one wrapped after "<span",
// one with lang after style.
const std::string kLeftPage =
    "<p><span lang=en>a</span><span\r\nlang=ja>b</span><span style='x' lang=fr>c</span></p>\r\n";
// Only tags the line scan takes.
const std::string kPlainPage = "<p><span lang=en>a</span> b</p>\r\n";
// No tag of the line rule's form, one of another.
const std::string kOnlyOtherForm = "<p><span class=x\r\nlang=ja>b</span></p>\r\n";
// Two more pages of plain tags, each its own.
const std::string kPlainOther = "<p><span lang=ja>c</span> d</p>\r\n";
const std::string kPlainThird = "<p><span lang=fr>e</span> f</p>\r\n";
// Ends in "Error -1" in the line scan.
const std::string kWrappedTag = "<span lang=en\r\nstyle=x>a</span>\r\n";

const char kKeptLine[] = " is kept: it holds the page as it was before an earlier cleaning.\n";

std::string AllOf(const std::string& page)
{
	TagModelRun run = ModelStripTags(page);
	EXPECT_EQ(run.result, 0);
	return run.written;
}

PipeRun RunIn(const TempFolder& folder, const std::vector<std::string>& arguments, const std::string& keys)
{
	PipeRun run = RunWithInput(Launch{arguments, {{"LANG", "C"}}, folder.Path().string()}, keys);
	ExpectCleanExit(run);
	return run;
}

std::string TagsLeftReport(const std::string& page, long long removed)
{
	std::string cleaned = CleanedBytes(page);
	std::string line = removed > 0 ? std::to_string(removed) + " tags have been removed.\n"
	                               : std::string("No tag has been removed.\n");
	std::string report = line + TagsLeftLine(removed > 0 ? cleaned : page);
	return report.substr(0, report.size() - 1);
}

// ---- The offer ---------------------------------------------------------------------

// A page with tags left gets the line that counts them, and the offer says
// so; on Y it ends as the whole-tag scan alone leaves its original, and its
// backup still holds that original.
TEST(TagsLeftOffer, YCleansFromTheOriginal)
{
	TempFolder folder;
	folder.Write("left.htm", kLeftPage);
	folder.Write("plain.htm", kPlainPage);
	folder.Write("other.htm", kOnlyOtherForm);
	folder.Write("word.htm", kWrappedTag);
	PipeRun run = RunIn(folder, {"left.htm", "plain.htm", "other.htm", "word.htm"}, "yy");
	EXPECT_EQ(run.output,
	    std::string(kEnglishDisclaimer) + ">Y\n\n" + Job("left.htm", TagsLeftReport(kLeftPage, 1)) +
	        Job("plain.htm", "1 tags have been removed.") + Job("other.htm", TagsLeftReport(kOnlyOtherForm, 0)) +
	        Job("word.htm", "Error -1\nLine 1: the tag to remove goes on in the next line.") + EnglishBothOffers(3) +
	        ">Y\n\n" + Job("left.htm", "3 tags have been removed.") + Job("other.htm", "1 tags have been removed.") +
	        Job("word.htm", "1 tags have been removed.") +
	        "Summary: 4 pages: 4 cleaned, 0 had no language tag, 0 not cleaned.\nLanguage tags removed: 6.\n\n\n" + kEnglishClosing);
	EXPECT_EQ(run.ending.status, 0);
	for (const auto& [name, original] : std::map<std::string, std::string>{
	         {"left", kLeftPage}, {"other", kOnlyOtherForm}, {"word", kWrappedTag}}) {
		EXPECT_EQ(folder.Read(name + ".htm"), AllOf(original)) << name;
		EXPECT_EQ(folder.Read(name + ".bak"), original) << name;
	}
	EXPECT_EQ(folder.Read("plain.bak"), kPlainPage);
	EXPECT_FALSE(folder.Has("left.htm.bak"));
}

// Declined, the pages stay as the line scan left them, and the summary
// and the status say they are not clean.
TEST(TagsLeftOffer, NLeavesThemListedAsPartlyCleaned)
{
	TempFolder folder;
	folder.Write("left.htm", kLeftPage);
	folder.Write("plain.htm", kPlainPage);
	PipeRun run = RunIn(folder, {"left.htm", "plain.htm"}, "yn");
	EXPECT_TRUE(ContainsInOrder(run.output, {EnglishTagsLeftOffer(1) + ">N\n\n",
	    "Summary: 2 pages: 1 cleaned, 1 partly cleaned, 0 had no language tag, 0 not cleaned.\n"
	    "Language tags removed: 2.\nPartly cleaned (tags-left): left.htm\n\n\n"}));
	EXPECT_EQ(run.ending.status, 1);
	EXPECT_EQ(folder.Read("left.htm"), CleanedBytes(kLeftPage));
	EXPECT_EQ(folder.Read("left.bak"), kLeftPage);
}

// A single page: no summary, yet the status tells.
TEST(TagsLeftOffer, OnePageDeclinedEndsWithStatusOne)
{
	TempFolder folder;
	folder.Write("left.htm", kLeftPage);
	PipeRun run = RunIn(folder, {"left.htm"}, "yn");
	EXPECT_EQ(run.output, std::string(kEnglishDisclaimer) + ">Y\n\n" + Job("left.htm", TagsLeftReport(kLeftPage, 1)) +
	                          EnglishTagsLeftOffer(1) + ">N\n\n" + kEnglishClosing);
	EXPECT_EQ(run.ending.status, 1);
}

// The offer in Japanese, piped out in the locale's character set; --yes
// shows it answered.
TEST(TagsLeftOffer, JapaneseAndTakenWithY)
{
	TempFolder folder;
	folder.Write("left.htm", kLeftPage);
	PipeRun run = RunWithInput(Launch{{"left.htm"}, {{"LANG", "ja_JP.UTF-8"}}, folder.Path().string()}, "yyx");
	ExpectCleanExit(run);
	EXPECT_TRUE(ContainsInOrder(run.output, {Encode(kJapaneseDisclaimerUtf8, "UTF-8") + ">Y\n\n" +
	                                             Job("left.htm", TagsLeftReport(kLeftPage, 1)) +
	                                             Encode(JapaneseTagsLeftOfferUtf8(1), "UTF-8") + ">Y\n\n" +
	                                             Job("left.htm", "3 tags have been removed.")}))
	    << run.output;
	EXPECT_EQ(run.ending.status, 0);
	EXPECT_EQ(folder.Read("left.htm"), AllOf(kLeftPage));
	EXPECT_EQ(folder.Read("left.bak"), kLeftPage);
}

// With --yes there is no offer to make: the page is cleaned whole at once.
TEST(TagsLeftOffer, NoneWithYes)
{
	TempFolder folder;
	folder.Write("left.htm", kLeftPage);
	PipeRun run = RunWithInput(Launch{{"--yes", "left.htm"}, {{"LANG", "ja_JP.UTF-8"}}, folder.Path().string()}, "");
	ExpectCleanExit(run);
	EXPECT_EQ(run.output, Encode(kJapaneseDisclaimerUtf8, "UTF-8") + ">Y\n\n" + Job("left.htm", "3 tags have been removed."));
	EXPECT_EQ(run.ending.status, 0);
	EXPECT_EQ(folder.Read("left.htm"), AllOf(kLeftPage));
	EXPECT_EQ(folder.Read("left.bak"), kLeftPage);
}

// ---- Runs in a row ----------------------------------------------------------------------

using Files = std::map<std::string, std::string>;

struct Step {
	std::vector<std::string> arguments;
	std::string keys;
	Files edits = {};  // written before the step
};

struct RunsCase {
	const char* name;
	Files pages;
	std::vector<Step> steps;
	Files expected;                    // files afterwards (others may be there too)
	std::vector<std::string> said;     // in the last step's output, in order
	std::vector<std::string> notSaid;  // nowhere in the last step's output
};

void PrintTo(const RunsCase& value, std::ostream* out)
{
	*out << value.name;
}

class RunsInARow : public testing::TestWithParam<RunsCase> {};

TEST_P(RunsInARow, EveryOriginalSurvives)
{
	const RunsCase& c = GetParam();
	TempFolder folder;
	for (const auto& [name, bytes] : c.pages)
		folder.Write(name, bytes);
	PipeRun last;
	for (const Step& step : c.steps) {
		for (const auto& [name, bytes] : step.edits)
			folder.Write(name, bytes);
		last = RunIn(folder, step.arguments, step.keys);
	}
	for (const auto& [name, bytes] : c.expected)
		EXPECT_EQ(folder.Read(name), bytes) << name;
	EXPECT_TRUE(ContainsInOrder(last.output, c.said)) << last.output;
	for (const std::string& text : c.notSaid)
		EXPECT_EQ(last.output.find(text), std::string::npos) << text;
}

const Step kDefaultDeclined{{"index.htm", "index.html"}, "yn"};
const Step kAll{{"--yes", "--all", "index.htm", "index.html"}, ""};
const std::string kOtherLeft = "<p><span lang=de>x</span><span\r\nclass=y lang=it>z</span></p>\r\n";
const std::string kEdited = "<p><span lang=en>edited</span> by hand</p>\r\n";

INSTANTIATE_TEST_SUITE_P(Sites, RunsInARow,
    testing::Values(
        // The first run's half-cleaned page is no original: the backup stays.
        RunsCase{"DefaultThenAll", {{"index.html", kLeftPage}}, {{{"index.html"}, "yn"}, {{"--yes", "--all", "index.html"}, ""}},
            {{"index.bak", kLeftPage}, {"index.html", AllOf(CleanedBytes(kLeftPage))}},
            {"FILE : index.html\n2 tags have been removed.\nindex.bak" + std::string(kKeptLine)}, {}},
        // Taken once, the offer leaves nothing for a second run to do.
        RunsCase{"OfferTakenThenAll", {{"index.html", kLeftPage}}, {{{"index.html"}, "yy"}, {{"--yes", "--all", "index.html"}, ""}},
            {{"index.bak", kLeftPage}, {"index.html", AllOf(kLeftPage)}},
            {"FILE : index.html\nNo tag has been removed.\n"}, {"is kept"}},
        // Each page of the pair keeps its own original under its own name.
        RunsCase{"PairCleanedTwice", {{"index.htm", kLeftPage}, {"index.html", kOtherLeft}}, {kDefaultDeclined, kAll},
            {{"index.bak", kLeftPage}, {"index.html.bak", kOtherLeft}, {"index.htm", AllOf(CleanedBytes(kLeftPage))},
                {"index.html", AllOf(CleanedBytes(kOtherLeft))}},
            {"index.bak" + std::string(kKeptLine), "index.html.bak" + std::string(kKeptLine)}, {}},
        // index.bak holds the original of index.html from the first run:
        // index.htm, cleaned for the first time, puts its own beside it.
        RunsCase{"PairSiblingsOriginal", {{"index.htm", kPlainPage}, {"index.html", kOtherLeft}},
            {{{"index.html"}, "yn"}, kDefaultDeclined},
            {{"index.bak", kOtherLeft}, {"index.htm.bak", kPlainPage}, {"index.htm", CleanedBytes(kPlainPage)}},
            {"FILE : index.htm\n1 tags have been removed.\nindex.bak is kept: it holds index.html as it was before"
             " an earlier cleaning; the previous content of this page is index.htm.bak\n"},
            {}},
        // page.bak holds page.htm's original: page.HTM, a page of its own
        // where names differ in case, puts its own beside it.
        RunsCase{"NamesThatDifferOnlyInCase", {{"page.htm", kPlainPage}, {"page.HTM", kPlainOther}},
            {{{"page.htm"}, "yn"}, {{"page.HTM"}, "yn"}},
            {{"page.bak", kPlainPage}, {"page.HTM.bak", kPlainOther}, {"page.HTM", CleanedBytes(kPlainOther)}},
            {"FILE : page.HTM\n1 tags have been removed.\npage.bak is kept: it holds page.htm as it was before"
             " an earlier cleaning; the previous content of this page is page.HTM.bak\n"},
            {}},
        // x.html.bak is the backup of x.html.htm and the fallback of x.html:
        // x.html, whose x.bak this run's x.htm took, leaves it and is not
        // cleaned.
        RunsCase{"FallbackNameHoldsAnotherPagesOriginal",
            {{"x.html.htm", kPlainThird}, {"x.htm", kPlainPage}, {"x.html", kPlainOther}},
            {{{"x.html.htm"}, "yn"}, {{"x.htm", "x.html"}, "yn"}},
            {{"x.html.bak", kPlainThird}, {"x.bak", kPlainPage}, {"x.html", kPlainOther},
                {"x.tmp", CleanedBytes(kPlainOther)}},
            {"FILE : x.html\n1 tags have been removed.\nx.bak holds the backup of another page made in this"
             " run, and x.html.bak holds x.html.htm as it was before an earlier cleaning. The file is"
             " unchanged; the cleaned copy is x.tmp\n"},
            {}},
        // The other way round: x.html's fallback is there first, and
        // x.html.htm puts its own original beside it.
        RunsCase{"BackupNameIsAnotherPagesFallback",
            {{"x.html.htm", kPlainThird}, {"x.htm", kPlainPage}, {"x.html", kPlainOther}},
            {{{"x.htm", "x.html"}, "yn"}, {{"x.html.htm"}, "yn"}},
            {{"x.html.bak", kPlainOther}, {"x.bak", kPlainPage}, {"x.html.htm.bak", kPlainThird},
                {"x.html.htm", CleanedBytes(kPlainThird)}},
            {"FILE : x.html.htm\n1 tags have been removed.\nx.html.bak is kept: it holds x.html as it was"
             " before an earlier cleaning; the previous content of this page is x.html.htm.bak\n"},
            {}},
        // Edited by hand, the page is its own original now: the old backup
        // goes, as it always did, and a line says so.
        RunsCase{"EditedBetweenTheRuns", {{"index.html", kLeftPage}},
            {{{"index.html"}, "yn"}, {{"index.html"}, "yn", {{"index.html", kEdited}}}},
            {{"index.bak", kEdited}, {"index.html", CleanedBytes(kEdited)}},
            {"FILE : index.html\n1 tags have been removed.\n" + OldBackupReplaced("index.bak") +
                "\n\n\n"}, {"is kept"}}),
    [](const testing::TestParamInfo<RunsCase>& info) { return std::string(info.param.name); });

// ---- The real pages ------------------------------------------------------------------------

std::vector<std::string> CorpusPages()
{
	std::vector<std::string> pages;
	std::ifstream manifest(fs::path(QUELLMARK_CORPUS_DIR) / "MANIFEST.tsv");
	std::string row;
	std::getline(manifest, row);
	while (std::getline(manifest, row))
		pages.push_back(row.substr(0, row.find('\t')));
	return pages;
}

long long Count(const std::string& output, const std::string& pattern)
{
	const std::regex expression(pattern);
	return std::distance(std::sregex_iterator(output.begin(), output.end(), expression), std::sregex_iterator());
}

// The line of the summary and the pages not cleaned, by their word.
void PrintFigures(const char* what, const std::string& output)
{
	std::smatch summary;
	std::regex_search(output, summary, std::regex("Summary: [^\n]*"));
	std::cout << what << ": " << summary.str() << " tags-left "
	          << Count(output, "Partly cleaned \\(tags-left\\)") << ", unended-tag "
	          << Count(output, "Not cleaned \\(unended-tag\\)") << "\n";
}

// In one run with --yes no page keeps a tag the whole-tag scan removes;
// after the line scan alone, a second run with --all keeps every original.
TEST(CorpusRuns, OneRunLeavesNoTagAndASecondRunLosesNoOriginal)
{
	if (!fs::exists(fs::path(QUELLMARK_CORPUS_DIR) / "MANIFEST.tsv"))
		GTEST_SKIP() << "no corpus at " << QUELLMARK_CORPUS_DIR;
	const std::vector<std::string> pages = CorpusPages();
	ASSERT_GT(pages.size(), 100u);

	TempFolder once;
	fs::copy(QUELLMARK_CORPUS_DIR, once.Path() / "site", fs::copy_options::recursive);
	PipeRun yes = RunIn(once, {"--yes", "site"}, "");
	PrintFigures("--yes", yes.output);
	for (const std::string& page : pages) {
		TagModelRun left = ModelStripTags(once.Read("site/" + page));
		EXPECT_TRUE(left.result != 0 || left.removed == 0) << page << ": " << left.removed << " tags left";
	}

	TempFolder twice;
	fs::copy(QUELLMARK_CORPUS_DIR, twice.Path() / "site", fs::copy_options::recursive);
	PipeRun lines = RunIn(twice, {"site"}, "yn");
	PrintFigures("line scan, offer declined", lines.output);
	ASSERT_GT(Count(lines.output, "Partly cleaned \\(tags-left\\)"), 0) << "the corpus no longer shows tags left";
	PipeRun all = RunIn(twice, {"--yes", "--all", "site"}, "");
	long long kept = Count(all.output, "\\.bak is kept: ");
	std::cout << "then --all: " << kept << " backups kept\n";
	EXPECT_GT(kept, 0);
	for (const std::string& page : pages) {
		const std::string original = ReadWholeFile(fs::path(QUELLMARK_CORPUS_DIR) / page);
		const std::string now = twice.Read("site/" + page);
		if (now == original)
			continue;
		std::string stem = "site/" + fs::path(page).replace_extension().generic_string();
		bool kept = (twice.Has(stem + ".bak") && twice.Read(stem + ".bak") == original) ||
		            (twice.Has("site/" + page + ".bak") && twice.Read("site/" + page + ".bak") == original);
		EXPECT_TRUE(kept) << page << ": no backup holds its original";
	}
}

Snapshot FilesOf(const Snapshot& tree, const fs::path& root)
{
	Snapshot files;
	for (const auto& [name, entry] : tree) {
		if (!fs::is_directory(root / name))
			files.emplace(name, entry);
	}
	return files;
}

// After one run that takes every offer, the site is clean whichever way
// it is looked at again: a check finds nothing, a second run of either
// scan changes no file, and undoing gives every original back.
TEST(CorpusRuns, ACleanedSiteStaysCleanAndUndoGivesEveryOriginalBack)
{
	if (!fs::exists(fs::path(QUELLMARK_CORPUS_DIR) / "MANIFEST.tsv"))
		GTEST_SKIP() << "no corpus at " << QUELLMARK_CORPUS_DIR;
	const std::vector<std::string> pages = CorpusPages();
	ASSERT_GT(pages.size(), 100u);
	// A page saved as UTF-16 is the one a run cannot clean, and says so.
	long long utf16 = 0;
	for (const std::string& page : pages) {
		std::string head = ReadWholeFile(fs::path(QUELLMARK_CORPUS_DIR) / page).substr(0, 2);
		utf16 += head == "\xFF\xFE" || head == "\xFE\xFF";
	}
	const int status = utf16 > 0 ? 1 : 0;
	TempFolder folder;
	fs::copy(QUELLMARK_CORPUS_DIR, folder.Path() / "site", fs::copy_options::recursive);
	PipeRun first = RunIn(folder, {"--yes", "site"}, "");
	EXPECT_EQ(first.ending.status, status) << first.output;
	EXPECT_EQ(Count(first.output, "Not cleaned \\(utf-16\\)"), utf16);
	const Snapshot cleaned = FilesOf(TakeSnapshot(folder.Path()), folder.Path());

	PipeRun check = RunIn(folder, {"--check", "site"}, "");
	EXPECT_EQ(check.ending.status, status) << check.output;
	EXPECT_TRUE(check.output.find(" 0 would be cleaned (0 language tags)") != std::string::npos) << check.output;
	for (const std::vector<std::string>& again : {std::vector<std::string>{"--yes", "site"},
	         std::vector<std::string>{"--yes", "--all", "site"}}) {
		PipeRun run = RunIn(folder, again, "");
		EXPECT_EQ(run.ending.status, status) << again[1];
		EXPECT_EQ(Count(run.output, "No tag has been removed\\.\n") + utf16, static_cast<long long>(pages.size()))
		    << again[1];
		// A run makes and drops a temporary file beside each page: only
		// the folders' times move.
		ExpectSameTree(cleaned, FilesOf(TakeSnapshot(folder.Path()), folder.Path()));
	}

	PipeRun restore = RunIn(folder, {"--yes", "--restore", "site"}, "");
	EXPECT_EQ(restore.ending.status, 0) << restore.output;
	for (const std::string& page : pages) {
		EXPECT_TRUE(folder.Read("site/" + page) == ReadWholeFile(fs::path(QUELLMARK_CORPUS_DIR) / page))
		    << page << " is not its original again";
	}
}

}  // namespace
