// The whole-tag scan as a user reaches it: --all, the offer after pages
// that ended in "Error -1" (on pipes and on a terminal), --yes taking it,
// and the real pages of the corpus cleaned with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/expected_texts.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

// As Word writes them: the tag wraps at about 80 columns, lang comes after
// other attributes, a '>' stands in a quoted value.
const std::string kWordPage =
    "<p class=MsoNormal><span lang=EN-US style='font-size:12.0pt;mso-fareast-font-family:\r\n"
    "\"MS Mincho\"'>Hello</span><span\r\nstyle='mso-x:\">\"' lang=JA>\x82\xb1\x82\xf1</span></p>\r\n";
const std::string kWordCleaned = "<p class=MsoNormal>Hello\x82\xb1\x82\xf1</p>\r\n";
const char kWordReason[] = "Line 1: the tag to remove goes on in the next line.";
// Cut short inside a tag: no scan can clean it.
const std::string kCutPage = "<p>a</p>\r\n<span lang=en title='x";
const char kCutReason[] = "Line 2: the page ends inside the tag to remove.";
const char kCutWholeReason[] = "The page ends inside a language tag or a quoted value in one that does not end.";

PipeRun RunIn(const TempFolder& folder, const std::vector<std::string>& arguments,
    const std::string& keys, const Environment& environment = {{"LANG", "C"}})
{
	PipeRun run = RunWithInput(Launch{arguments, environment, folder.Path().string()}, keys);
	ExpectCleanExit(run);
	return run;
}

// ---- The offer ---------------------------------------------------------------

struct OfferCase {
	const char* name;
	std::vector<std::string> pages;  // good.htm, word.htm, cut.htm: in this order
	std::string keys;                // the disclaimer's answer, then the offer's
	std::string after;               // from the offer's prompt to the closing prompt
	int status;
	bool wordCleaned;
};

void PrintTo(const OfferCase& value, std::ostream* out)
{
	*out << value.name;
}

class Offer : public testing::TestWithParam<OfferCase> {};

// After the last report and before the summary: Y gives the pages that
// ended in "Error -1" their job again with the whole-tag scan, and the
// summary and status tell how each page ended at last, once.
TEST_P(Offer, ComesAfterTheLastReportAndYRetriesThosePages)
{
	const OfferCase& c = GetParam();
	TempFolder folder;
	folder.Write("good.htm", kPage);
	folder.Write("word.htm", kWordPage);
	folder.Write("cut.htm", kCutPage);
	PipeRun run = RunIn(folder, c.pages, c.keys);
	std::string expected = std::string(kEnglishDisclaimer) + ">Y\n\n";
	for (const std::string& page : c.pages) {
		if (page == "good.htm")
			expected += Job(page, "1 tags have been removed.");
		else
			expected += Job(page, std::string("Error -1\n") + (page == "word.htm" ? kWordReason : kCutReason));
	}
	int offered = static_cast<int>(c.pages.size()) - (c.pages[0] == "good.htm");
	EXPECT_EQ(run.output, expected + EnglishWholeTagOffer(offered) + ">" + c.after + kEnglishClosing);
	EXPECT_EQ(run.ending.status, c.status);
	EXPECT_EQ(folder.Read("word.htm"), c.wordCleaned ? kWordCleaned : kWordPage);
	EXPECT_EQ(folder.Has("word.bak"), c.wordCleaned);
	EXPECT_EQ(folder.Read("cut.htm"), kCutPage);
}

const std::string kWordRetried = Job("word.htm", "2 tags have been removed.");
const std::string kCutRetried = Job("cut.htm", std::string("Error -1\n") + kCutWholeReason);

INSTANTIATE_TEST_SUITE_P(Answers, Offer,
    testing::Values(
        OfferCase{"YCleansThePage", {"good.htm", "word.htm"}, "yY", "Y\n\n" + kWordRetried +
            "Summary: 2 pages: 2 cleaned, 0 had no language tag, 0 not cleaned.\nLanguage tags removed: 3.\n\n\n", 0, true},
        OfferCase{"OtherKeysIgnoredThenSmallY", {"word.htm"}, "yx\r\n q\x1b[Ay", "Y\n\n" + kWordRetried, 0, true},
        // The page that no scan cleans is retried too, and counted once.
        OfferCase{"YWithAPageNoScanCleans", {"good.htm", "word.htm", "cut.htm"}, "yy",
            "Y\n\n" + kWordRetried + kCutRetried +
            "Summary: 3 pages: 2 cleaned, 0 had no language tag, 1 not cleaned.\nLanguage tags removed: 3.\n"
            "Not cleaned (unended-tag): cut.htm\n"
            "Partial copies left: 1 (NAME.tmp beside each page in \"Error -1\"); --all cleans such pages,"
            " and --remove-backups removes the copies with the backups.\n\n\n", 1, true},
        OfferCase{"NLeavesThePages", {"good.htm", "word.htm", "cut.htm"}, "yn",
            "N\n\nSummary: 3 pages: 1 cleaned, 0 had no language tag, 2 not cleaned.\nLanguage tags removed: 1.\n"
            "Not cleaned (unended-tag): word.htm\nNot cleaned (unended-tag): cut.htm\n"
            "Partial copies left: 2 (NAME.tmp beside each page in \"Error -1\"); --all cleans such pages,"
            " and --remove-backups removes the copies with the backups.\n\n\n", 1, false},
        OfferCase{"EndOfInputIsN", {"word.htm"}, "yk", "N\n\n", 1, false}),
    [](const testing::TestParamInfo<OfferCase>& info) { return std::string(info.param.name); });

// The pages cleaned again keep the run's rule for line ends.
TEST(OfferRetry, KeepsTheLineEndRuleOfTheRun)
{
	const std::string page = "<span lang=x\n>a</span>\nb\n";
	for (const auto& [option, cleaned] : {std::pair<std::string, std::string>{"--crlf", "a\r\nb\r\n"},
	         {"--keep-line-ends", "a\nb\n"}}) {
		TempFolder folder;
		folder.Write("p.htm", page);
		PipeRun run = RunIn(folder, {option, "p.htm"}, "yy");
		EXPECT_TRUE(ContainsInOrder(run.output, {Job("p.htm", "1 tags have been removed.")})) << option;
		EXPECT_EQ(folder.Read("p.htm"), cleaned) << option;
	}
}

// The offer is in the disclaimer's language and, piped out too, in the
// locale's character set.
TEST(OfferLanguage, JapaneseUnderAJapaneseLocale)
{
	TempFolder folder;
	folder.Write("word.htm", kWordPage);
	PipeRun run = RunIn(folder, {"word.htm"}, "yy", {{"LANG", "ja_JP.UTF-8"}});
	EXPECT_EQ(run.output, Encode(kJapaneseDisclaimerUtf8, "UTF-8") + ">Y\n\n" +
	              Job("word.htm", std::string("Error -1\n") + kWordReason) +
	              Encode(JapaneseWholeTagOfferUtf8(1), "UTF-8") + ">Y\n\n" + kWordRetried +
	              Encode(kJapaneseClosingUtf8, "UTF-8"));
	EXPECT_EQ(folder.Read("word.htm"), kWordCleaned);
}

// On a terminal the texts come in its character set, keys are taken
// unechoed, and a key other than Y or N does nothing.
TEST(OfferOnTerminal, AnsweredByKeys)
{
	TempFolder folder;
	folder.Write("word.htm", kWordPage);
	TerminalRun run(Launch{{"word.htm"}, {{"LANG", "ja_JP.UTF-8"}}, folder.Path().string()});
	ASSERT_TRUE(run.WaitFor("\n\n>"));
	run.Type("y");
	const std::string offer = Encode(JapaneseWholeTagOfferUtf8(1), "UTF-8") + ">";
	ASSERT_TRUE(run.WaitFor(offer));
	run.Type("x");
	EXPECT_TRUE(run.StillRunningAfter(Milliseconds(150)));
	EXPECT_EQ(folder.Read("word.htm"), kWordPage);
	run.Type("Y");
	const std::string closing = Encode(kJapaneseClosingUtf8, "UTF-8");
	ASSERT_TRUE(run.WaitFor(closing));
	Ending ending = PressKeyToClose(run, " ");
	EXPECT_TRUE(ending.exited);
	EXPECT_EQ(ending.status, 0);
	EXPECT_TRUE(ContainsInOrder(run.Output(), {offer + "Y\n\n" + kWordRetried + closing}));
	EXPECT_EQ(folder.Read("word.htm"), kWordCleaned);
}

// A page met in a walk is retried as the walk reached it: each folder on
// its way opened in its parent, no link followed. A folder swapped for a
// link to another user's folder while the offer waits leads nowhere else.
TEST(OfferAfterAWalk, ThePageIsReachedAgainAsTheWalkReachedIt)
{
	const std::string theirBackup = "their only backup";
	for (bool swap : {false, true}) {
		SCOPED_TRACE(swap ? "site/sub swapped for a link" : "nothing changed");
		TempFolder folder;
		folder.Write("site/good.htm", kPage);
		folder.Write("site/sub/word.htm", kWordPage);
		folder.Write("victim/word.htm", kWordPage);
		folder.Write("victim/word.bak", theirBackup);
		TerminalRun run(Launch{{"site"}, {{"LANG", "C"}}, folder.Path().string()});
		ASSERT_TRUE(run.WaitFor("\n\n>"));
		run.Type("y");
		const std::string offer = EnglishWholeTagOffer(1) + ">";
		ASSERT_TRUE(run.WaitFor(offer));
		if (swap) {
			fs::rename(folder.Path() / "site/sub", folder.Path() / "site/moved");
			fs::create_directory_symlink("../victim", folder.Path() / "site/sub");
		}
		run.Type("y");
		ASSERT_TRUE(run.WaitFor(kEnglishClosing));
		Ending ending = PressKeyToClose(run, " ");
		EXPECT_TRUE(ending.exited);
		EXPECT_EQ(ending.status, swap ? 1 : 0);
		const std::string retried = swap ?
		    "site/sub is a link to a folder. Not followed.\n\n\n"
		    "Summary: 2 pages: 1 cleaned, 0 had no language tag, 1 not cleaned.\nLanguage tags removed: 1.\n"
		    "Not cleaned (open-failed): site/sub/word.htm\n\n\n" :
		    Job("site/sub/word.htm", "2 tags have been removed.") +
		        "Summary: 2 pages: 2 cleaned, 0 had no language tag, 0 not cleaned.\nLanguage tags removed: 3.\n\n\n";
		EXPECT_TRUE(ContainsInOrder(run.Output(), {offer + "Y\n\n" + retried + kEnglishClosing}))
		    << run.Output();
		EXPECT_EQ(folder.Read("victim/word.htm"), kWordPage);
		EXPECT_EQ(folder.Read("victim/word.bak"), theirBackup);
		EXPECT_EQ(folder.Read(swap ? "site/moved/word.htm" : "site/sub/word.htm"),
		    swap ? kWordPage : kWordCleaned);
	}
}

// ---- Runs that ask nothing --------------------------------------------------------

struct QuietCase {
	const char* name;
	std::vector<std::string> arguments;
	std::string page;
	std::string keys;
	std::string report;  // the page's job report
	int status;
	std::string cleaned;  // the page afterwards
	bool waits = true;    // a closing prompt: no --yes
};

void PrintTo(const QuietCase& value, std::ostream* out)
{
	*out << value.name;
}

class NoOffer : public testing::TestWithParam<QuietCase> {};

// With --all every page had the whole-tag scan already; without an
// "Error -1" there is nothing to offer.
TEST_P(NoOffer, TheRunGoesOnToTheClosingPrompt)
{
	const QuietCase& c = GetParam();
	TempFolder folder;
	folder.Write("p.htm", c.page);
	std::vector<std::string> arguments = c.arguments;
	arguments.push_back("p.htm");
	PipeRun run = RunIn(folder, arguments, c.keys);
	EXPECT_EQ(run.output, std::string(kEnglishDisclaimer) + ">Y\n\n" + Job("p.htm", c.report) +
	              (c.waits ? kEnglishClosing : ""));
	EXPECT_EQ(run.ending.status, c.status);
	EXPECT_EQ(folder.Read("p.htm"), c.cleaned);
}

INSTANTIATE_TEST_SUITE_P(Runs, NoOffer,
    testing::Values(
        QuietCase{"AllCleansTheWordPage", {"--all"}, kWordPage, "yk", "2 tags have been removed.", 0,
            kWordCleaned},
        QuietCase{"ShortAllWithYes", {"-ay"}, kWordPage, "", "2 tags have been removed.", 0,
            kWordCleaned, false},
        QuietCase{"AllWithAPageNoScanCleans", {"-a"}, kCutPage, "yk",
            std::string("Error -1\n") + kCutWholeReason, 1, kCutPage},
        QuietCase{"NoErrorNoOffer", {}, kPage, "yy", "1 tags have been removed.", 0, kCleaned},
        // Line ends: kept here unless --crlf, the last of the two options
        // wins, and the whole-tag scan follows the same rule.
        QuietCase{"CrLfWritesABareLineFeedAsCrLf", {"--crlf"}, kPage, "yy", "1 tags have been removed.",
            0, "<p>Hello world</p>\r\n"},
        QuietCase{"LastLineEndOptionWins", {"--crlf", "--keep-line-ends", "-y"}, "a\r\n<span lang=x>b</span>\n",
            "", "1 tags have been removed.", 0, "a\r\nb\n", false},
        QuietCase{"AllKeepsLineEnds", {"-ay"}, "<span\nlang=x>a</span>\r\nb\rc\n", "",
            "1 tags have been removed.", 0, "a\r\nb\rc\n", false},
        QuietCase{"AllWithCrLf", {"-ay", "--crlf"}, "<span\nlang=x>a</span>\r\nb\rc\n", "",
            "1 tags have been removed.", 0, "a\r\nb\rc\r\n", false}),
    [](const testing::TestParamInfo<QuietCase>& info) { return std::string(info.param.name); });

// --yes answers the offer as it answers the disclaimer: a script gets the
// whole result in one run. The reason line still names --all, the way out
// where none is asked.
// --yes takes the offer before it is made: each page is cleaned with the
// whole-tag scan at once, read and written once, and only a page that no
// scan can clean is left with its reason.
TEST(YesTakesTheOffer, EachPageIsCleanedInOnePass)
{
	TempFolder folder;
	folder.Write("word.htm", kWordPage);
	folder.Write("cut.htm", kCutPage);
	PipeRun run = RunIn(folder, {"--yes", "word.htm", "cut.htm"}, "");
	EXPECT_EQ(run.output, std::string(kEnglishDisclaimer) + ">Y\n\n" + kWordRetried + kCutRetried +
	              "Summary: 2 pages: 1 cleaned, 0 had no language tag, 1 not cleaned.\nLanguage tags removed: 2.\n"
	              "Not cleaned (unended-tag): cut.htm\n"
	              "Partial copies left: 1 (NAME.tmp beside each page in \"Error -1\"); --all cleans such pages, and --remove-backups removes the copies with the backups.\n\n\n");
	EXPECT_EQ(run.ending.status, 1);
	EXPECT_EQ(folder.Read("word.htm"), kWordCleaned);
	EXPECT_EQ(folder.Read("word.bak"), kWordPage);
	EXPECT_EQ(folder.Read("cut.htm"), kCutPage);
}

// ---- The real pages ---------------------------------------------------------------

struct SiteRun {
	long long pages = -1, cleaned = -1, clean = -1, failed = -1;
	long long removed = 0;
	std::string output;
};

SiteRun CleanCopyOfCorpus(const std::vector<std::string>& options, const std::string& keys = "")
{
	TempFolder folder;
	fs::copy(QUELLMARK_CORPUS_DIR, folder.Path() / "site", fs::copy_options::recursive);
	std::vector<std::string> arguments = options;
	arguments.push_back("site");
	PipeRun run = RunWithInput(Launch{arguments, {{"LANG", "C"}}, folder.Path().string()}, keys);
	ExpectCleanExit(run);
	SiteRun site;
	site.output = run.output;
	std::smatch match;
	// A page partly cleaned is one the line scan did not clean.
	if (std::regex_search(run.output, match, std::regex("Summary: ([0-9]+) pages: ([0-9]+) cleaned, "
	                                                    "(?:([0-9]+) partly cleaned, )?"
	                                                    "([0-9]+) had no language tag, ([0-9]+) not cleaned")))
		site = {std::stoll(match[1]), std::stoll(match[2]), std::stoll(match[4]),
		    std::stoll(match[5]) + (match[3].matched ? std::stoll(match[3]) : 0), 0, run.output};
	const std::regex removed("\n([0-9]+) tags have been removed\\.\n");
	for (auto it = std::sregex_iterator(run.output.begin(), run.output.end(), removed);
	     it != std::sregex_iterator(); ++it)
		site.removed += std::stoll((*it)[1]);
	return site;
}

// Every page that the line scan stops at is one the whole-tag scan cleans;
// the figures of both are printed for the record.
TEST(CorpusRun, AllLeavesNoPageInErrorMinusOne)
{
	if (!fs::exists(fs::path(QUELLMARK_CORPUS_DIR) / "MANIFEST.tsv"))
		GTEST_SKIP() << "no corpus at " << QUELLMARK_CORPUS_DIR;
	SiteRun lines = CleanCopyOfCorpus({}, "yn");
	SiteRun whole = CleanCopyOfCorpus({"--yes", "--all"});
	std::cout << "line scan: " << lines.cleaned << " of " << lines.pages << " pages cleaned, "
	          << lines.removed << " tags removed, " << lines.failed << " not cleaned\n"
	          << "--all:     " << whole.cleaned << " of " << whole.pages << " pages cleaned, "
	          << whole.removed << " tags removed, " << whole.failed << " not cleaned\n";
	ASSERT_GT(lines.failed, 0) << "the corpus no longer shows what --all is for";
	// A page saved as UTF-16 is one that no scan cleans, and no offer is for.
	const std::regex utf16("Not cleaned \\(utf-16\\)");
	auto pagesInUtf16 = [&](const std::string& output) {
		return std::distance(std::sregex_iterator(output.begin(), output.end(), utf16), std::sregex_iterator());
	};
	long long unreadable = pagesInUtf16(whole.output);
	EXPECT_EQ(pagesInUtf16(lines.output), unreadable);
	EXPECT_EQ(whole.pages, lines.pages);
	EXPECT_EQ(whole.failed, unreadable);
	EXPECT_EQ(whole.output.find("Error -1"), std::string::npos);
	EXPECT_EQ(whole.cleaned + whole.clean + unreadable, whole.pages);
	EXPECT_GT(whole.removed, lines.removed);
	EXPECT_NE(lines.output.find(EnglishBothOffers(static_cast<int>(lines.failed - unreadable))),
	    std::string::npos);
}

}  // namespace
