// The program as scripts meet it: its options, its exit status over the
// outcomes of a run, the summary, and the usual ways of running it on many
// pages (yes |, find -exec, xargs).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/expected_texts.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

const char kUnended[] = "<span lang=\"en\"\r\nstyle=x>b</span>\r\n";
// Cut short inside a tag: no scan cleans it, the offer taken or not.
const char kCutShort[] = "<p>a</p>\r\n<span lang=en title='x";

PipeRun RunIn(const TempFolder& folder, const std::vector<std::string>& arguments,
    const std::string& keys)
{
	PipeRun run = RunWithInput(Launch{arguments, {{"LANG", "C"}}, folder.Path().string()}, keys);
	EXPECT_TRUE(run.ending.exited) << run.output;
	return run;
}

// ---- Options ---------------------------------------------------------------

struct OptionCase {
	const char* name;
	std::vector<std::string> arguments;
	int status;
	std::string output;
	bool whole;  // else output is how it begins
};

void PrintTo(const OptionCase& value, std::ostream* out)
{
	*out << value.name;
}

class Options : public testing::TestWithParam<OptionCase> {};

// Help, version and a wrong option end before the disclaimer: no key is
// read and no file is touched, a page named beside them included.
TEST_P(Options, EndBeforeTheDisclaimerAndTouchNothing)
{
	TempFolder folder;
	folder.Write("page.html", kPage);
	std::vector<std::string> arguments = GetParam().arguments;
	arguments.push_back("page.html");
	PipeRun run = RunIn(folder, arguments, "yx");
	EXPECT_EQ(run.ending.status, GetParam().status);
	const std::string& expected = GetParam().output;
	EXPECT_EQ(GetParam().whole ? run.output : run.output.substr(0, expected.size()), expected);
	EXPECT_EQ(run.output.find("This program removes"), std::string::npos);
	EXPECT_EQ(folder.Contents(), (Files{{"page.html", kPage}}));
}

const char kHelpStart[] = "Usage: quellmark [OPTION]... [FILE or FOLDER]...\n";
const char kVersion[] = "quellmark " QUELLMARK_VERSION "\n"
                        "No licence has been stated for Quellmark yet.\n";

INSTANTIATE_TEST_SUITE_P(Table, Options,
    testing::Values(OptionCase{"ShortHelp", {"-h"}, 0, kHelpStart, false},
        OptionCase{"LongHelp", {"--help"}, 0, kHelpStart, false},
        OptionCase{"HelpAfterAPath", {"other.htm", "--help"}, 0, kHelpStart, false},
        OptionCase{"HelpWithYes", {"-yh"}, 0, kHelpStart, false},
        OptionCase{"ShortVersion", {"-V"}, 0, kVersion, true},
        OptionCase{"LongVersion", {"--version"}, 0, kVersion, true},
        OptionCase{"UnknownShort", {"-x"}, 2,
            "quellmark: unknown option -x (see quellmark --help)\n", true},
        OptionCase{"UnknownLong", {"--all-pages"}, 2,
            "quellmark: unknown option --all-pages (see quellmark --help)\n", true},
        OptionCase{"UnknownLetterAmongKnown", {"-yz"}, 2,
            "quellmark: unknown option -z (see quellmark --help)\n", true},
        OptionCase{"WrongOptionWinsOverHelp", {"--help", "--bogus"}, 2,
            "quellmark: unknown option --bogus (see quellmark --help)\n", true},
        OptionCase{"LongOptionTakesNoValue", {"--yes=1"}, 2,
            "quellmark: unknown option --yes=1 (see quellmark --help)\n", true},
        OptionCase{"SingleDashLongName", {"-help"}, 2,
            "quellmark: unknown option -e (see quellmark --help)\n", true}),
    [](const testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

TEST(OptionTexts, HelpNamesEveryOptionTheFilesAndTheExitStatus)
{
	TempFolder folder;
	PipeRun run = RunIn(folder, {"--help"}, "");
	EXPECT_TRUE(ContainsInOrder(run.output, {"  -h, --help ", "  -V, --version ", "  -y, --yes ",
	    "  -a, --all ", "  -c, --check ", "      --diff ", "  -q, --quiet ", "      --restore ",
	    "      --crlf ", "      --keep-line-ends", "  -- ", "./-name", "Scans:",
	    "--all uses the whole-tag scan", "NAME.tmp", "NAME.bak", "Exit status:", "  0 ", "  1 ",
	    "  2 "})) << run.output;
}

// After "--", and as ./-name before it, a name that begins with '-' is a
// page; "-" alone is a name too.
TEST(OptionEnd, NamesThatBeginWithADashAreReachedAfterDoubleDashOrAsDotSlash)
{
	TempFolder folder;
	folder.Write("-n.htm", kPage);
	folder.Write("--yes.html", kPage);
	folder.Write("-", kPage);
	PipeRun run = RunIn(folder, {"./-n.htm", "-", "--", "--yes.html"}, "yx");
	EXPECT_EQ(run.ending.status, 0);
	EXPECT_EQ(run.output, std::string(kEnglishDisclaimer) + ">Y\n\n" +
	              Job("./-n.htm", "1 tags have been removed.") +
	              "- is not a HTML file. Skipping.\n\n\n" +
	              Job("--yes.html", "1 tags have been removed.") +
	              "Summary: 2 pages: 2 cleaned, 0 had no language tag, 0 not cleaned.\nLanguage tags removed: 2.\n\n\n" +
	              kEnglishClosing);
	EXPECT_EQ(folder.Read("--yes.html"), kCleaned);
}

// --yes shows the disclaimer answered, as a log should, reads no key and
// shows no closing prompt, since it does not wait.
TEST(Yes, AnswersTheDisclaimerAndEndsWithoutTheClosingWait)
{
	TempFolder folder;
	folder.Write("page.html", kPage);
	PipeRun run = RunWithoutInput(Launch{{"-y", "page.html"}, {{"LANG", "C"}}, folder.Path().string()});
	EXPECT_TRUE(run.ending.exited);
	EXPECT_EQ(run.ending.status, 0);
	EXPECT_EQ(run.output, std::string(kEnglishDisclaimer) + ">Y\n\n" +
	              Job("page.html", "1 tags have been removed."));
	EXPECT_EQ(folder.Read("page.html"), kCleaned);
}

// ---- Exit status and summary -------------------------------------------------

// One page set up to end in one outcome, run beside a page that is cleaned.
struct OutcomeCase {
	const char* name;
	void (*setUp)(const TempFolder& folder);
	std::string page;
	std::string block;    // what the job prints for it
	int status;
	std::string summary;  // "" for none
	long fileSizeLimit = -1;
};

void PrintTo(const OutcomeCase& value, std::ostream* out)
{
	*out << value.name;
}

class ExitStatus : public testing::TestWithParam<OutcomeCase> {};

TEST_P(ExitStatus, FollowsTheWorstOutcomeAndTheSummaryNamesEveryFailure)
{
	const OutcomeCase& c = GetParam();
	TempFolder folder;
	folder.Write("good.html", "<span lang=x>a</span>\r\n");
	c.setUp(folder);
	Launch launch{{"good.html", c.page}, {{"LANG", "C"}}, folder.Path().string()};
	launch.fileSizeLimit = c.fileSizeLimit;
	PipeRun run = RunWithInput(launch, "yx");
	EXPECT_TRUE(run.ending.exited);
	EXPECT_EQ(run.ending.status, c.status);
	EXPECT_TRUE(ContainsInOrder(run.output, {Job("good.html", "1 tags have been removed.") +
	    c.block + c.summary + kEnglishClosing}));
	if (c.summary.empty()) {
		EXPECT_EQ(run.output.find("Summary"), std::string::npos);
	}
}

const char kPartialCopies[] = "Partial copies left: 1 (NAME.tmp beside each page in \"Error -1\");"
    " --all cleans such pages, and --remove-backups removes the copies with the backups.\n";
const char kOneFailure[] = "Summary: 2 pages: 1 cleaned, 0 had no language tag, 1 not cleaned.\nLanguage tags removed: 1.\n";

// As long as the system's longest path: no file can have that name, and
// the program says so before it looks.
const std::string kLongPage = PathOfLength("", kPathBufferSize, 'g', ".htm");

INSTANTIATE_TEST_SUITE_P(Outcomes, ExitStatus,
    testing::Values(
        OutcomeCase{"Cleaned", [](const TempFolder& f) { f.Write("p.htm", kPage); }, "p.htm",
            Job("p.htm", "1 tags have been removed."), 0,
            "Summary: 2 pages: 2 cleaned, 0 had no language tag, 0 not cleaned.\nLanguage tags removed: 2.\n\n\n"},
        OutcomeCase{"NothingToClean", [](const TempFolder& f) { f.Write("p.htm", "<p>x</p>\r\n"); },
            "p.htm", Job("p.htm", "No tag has been removed."), 0,
            "Summary: 2 pages: 1 cleaned, 1 had no language tag, 0 not cleaned.\nLanguage tags removed: 1.\n\n\n"},
        OutcomeCase{"CouldNotOpen", [](const TempFolder&) {}, "missing.htm",
            Job("missing.htm", "Could not open file.\nNo such file or directory."), 1,
            std::string(kOneFailure) + "Not cleaned (open-failed): missing.htm\n\n\n"},
        OutcomeCase{"TagWithoutItsEnd", [](const TempFolder& f) { f.Write("p.htm", kUnended); },
            "p.htm", Job("p.htm", "Error -1\nLine 1: the tag to remove goes on in the next line.") +
                EnglishWholeTagOffer(1) + ">N\n\n", 1,
            std::string(kOneFailure) + "Not cleaned (unended-tag): p.htm\n" + kPartialCopies + "\n\n"},
        OutcomeCase{"TagsLeft",
            [](const TempFolder& f) { f.Write("p.htm", "<span lang=x>a</span><span\r\nlang=y>b</span>\r\n"); },
            "p.htm", Job("p.htm", "1 tags have been removed.\n1 more language tag remains: it goes"
                " on over a line end or has other attributes first.") + EnglishTagsLeftOffer(1) + ">N\n\n", 1,
            "Summary: 2 pages: 1 cleaned, 1 partly cleaned, 0 had no language tag, 0 not cleaned.\n"
            "Language tags removed: 2.\nPartly cleaned (tags-left): p.htm\n\n\n"},
        OutcomeCase{"WriteError",
            [](const TempFolder& f) { f.Write("big.htm", "<span lang=x>" + std::string(70000, 'a') + "</span>\n"); },
            "big.htm", Job("big.htm", "Error 27"), 1,
            std::string(kOneFailure) + "Not cleaned (error): big.htm\n\n\n", 65536},
        OutcomeCase{"PathTooLong", [](const TempFolder&) {}, kLongPage,
            Job(kLongPage, "The path is too long: it and its .tmp and .bak names must be shorter"
                " than " + std::to_string(kPathBufferSize) + " bytes. The file is unchanged."), 1,
            std::string(kOneFailure) + "Not cleaned (path-too-long): " + kLongPage + "\n\n\n"},
        OutcomeCase{"CopyCouldNotTakeThePagesPlace",
            [](const TempFolder& f) { f.Write("p.htm", kPage); f.Write("p.bak/keep", "x"); },
            "p.htm", Job("p.htm", "1 tags have been removed.\nCould not rename the file to p.bak"
                " (Is a directory). The file is unchanged; the cleaned copy is p.tmp"), 1,
            std::string(kOneFailure) + "Not cleaned (not-replaced): p.htm\n\n\n"},
        // A skipped name is no page: one page handled, so no summary.
        OutcomeCase{"NotAHtmlName", [](const TempFolder& f) { f.Write("notes.txt", kPage); },
            "notes.txt", "notes.txt is not a HTML file. Skipping.\n\n\n", 0, ""}),
    [](const testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

// ---- Many pages from a script -----------------------------------------------

// Runs a shell command line in folder, with the program as $0.
PipeRun RunShell(const TempFolder& folder, const std::string& command)
{
	Launch launch{{"-c", command, Program()}, {{"LANG", "C"}}, folder.Path().string()};
	launch.program = "sh";
	return RunWithoutInput(launch);
}

const char kNoPageNamed[] = "No page was named, and --yes opens no file dialog: nothing was done.\n";

// A script whose search found nothing runs the program with --yes alone:
// it must end at once, with no dialog that waits for a person, whether its
// input is a pipe that has ended or a terminal that stays open.
TEST(Yes, WithNoPageNamedOpensNoDialogAndEnds)
{
	TempFolder folder;
	folder.Write("page.html", kPage);
	PipeRun piped = RunShell(folder, "find . -name '*.none' -print0 | xargs -0 \"$0\" --yes;"
	    " echo \"status $?\"");
	EXPECT_EQ(piped.output, std::string(kNoPageNamed) + "status 0\n");

	TerminalRun typed(Launch{{"-y"}, {{"LANG", "C"}}, folder.Path().string()});
	Ending ending = typed.WaitForEnd();
	EXPECT_TRUE(ending.exited) << "still waiting: " << typed.Output();
	EXPECT_EQ(ending.status, 0);
	EXPECT_EQ(typed.Output(), kNoPageNamed);
	EXPECT_EQ(folder.Contents(), (Files{{"page.html", kPage}}));
}

class ManyPages : public testing::Test {
protected:
	void SetUp() override
	{
		for (const char* page : {"site/a.htm", "site/b c.html", "site/sub/d.htm"})
			folder.Write(page, kPage);
	}

	void ExpectAllCleaned()
	{
		for (const char* page : {"site/a.htm", "site/b c.html", "site/sub/d.htm"})
			EXPECT_EQ(folder.Read(page), kCleaned) << page;
	}

	TempFolder folder;
};

// An input that never ends: the first y answers, the next byte closes.
TEST_F(ManyPages, YesPipedInEnds)
{
	PipeRun run = RunShell(folder, "yes | \"$0\" site/a.htm; echo \"status $?\"");
	EXPECT_TRUE(run.ending.exited) << "the program never ended";
	EXPECT_TRUE(ContainsInOrder(run.output, {">Y\n\n", Job("site/a.htm", "1 tags have been removed."),
	    kEnglishClosing, "status 0\n"}));
}

TEST_F(ManyPages, FindExecWithPlus)
{
	PipeRun run = RunShell(folder, "find site -name '*.htm*' -exec \"$0\" --yes {} +; echo \"status $?\"");
	EXPECT_TRUE(ContainsInOrder(run.output, {"Summary: 3 pages: 3 cleaned, 0 had no language tag,"
	    " 0 not cleaned.\nLanguage tags removed: 3.\n", "status 0\n"}));
	ExpectAllCleaned();
}

// xargs gives the program an input that has ended; --yes needs none. A
// page not cleaned makes xargs itself fail (123).
TEST_F(ManyPages, XargsWithNulSeparatedNames)
{
	folder.Write("site/broken.htm", kCutShort);
	PipeRun run = RunShell(folder,
	    "find site -name '*.htm*' -print0 | xargs -0 \"$0\" --yes; echo \"status $?\"");
	EXPECT_TRUE(ContainsInOrder(run.output, {"Summary: 4 pages: 3 cleaned, 0 had no language tag,"
	    " 1 not cleaned.\nLanguage tags removed: 3.\n", "Not cleaned (unended-tag): site/broken.htm\n", "status 123\n"}));
	ExpectAllCleaned();
}

// Without --yes, an input that ends at once is no answer: nothing done, a
// line that says how scripts answer, and a status that tells.
TEST_F(ManyPages, XargsWithoutYesTouchesNothingAndSaysWhy)
{
	PipeRun run = RunShell(folder, "find site -name '*.htm' | xargs \"$0\"; echo \"status $?\"");
	EXPECT_TRUE(ContainsInOrder(run.output, {">\nThe input ended before Y or N: nothing was done."
	    " Scripts answer with --yes.\n", "status 123\n"}));
	EXPECT_EQ(folder.Read("site/a.htm"), kPage);
}

}  // namespace
