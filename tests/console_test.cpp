// The program as a user meets it at its disclaimer and its closing
// prompt: through pipes, and on a terminal.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/expected_texts.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_folder.h"

namespace {


// Launches the built program on pages in a fresh temporary folder, answers its disclaimer and
// compares the complete output, the exit status and the files left behind with exact expectations.
// The first half hands over a prepared input through a pipe and examines one finished PipeRun. The
// second half drives a live TerminalRun, where a test waits for the prompt before typing, so that
// keys and terminal modes meet the program in a known state. Launches go through InFolder, which
// lets pages be named relative to the folder, so the expected report holds no temporary path.
// Parameterised suites repeat one body over tables of answers, locales and signals.
Launch InFolder(const TempFolder& folder, Environment environment,
    std::vector<std::string> arguments = {"page.html"})
{
	return Launch{arguments, environment, folder.Path().string()};
}

// ---- Through pipes ---------------------------------------------------------

// The keys on a terminal and the output in a log (quellmark site/ > log):
// each question is shown on the terminal too, or the run would look hung;
// the log holds the whole run as it does for any file. A run that asks
// nothing shows nothing there.
TEST(KeysOnATerminal, QuestionsShowThereWhenTheOutputGoesToALog)
{
	TempFolder folder;
	folder.Write("site/a.htm", kPage);
	folder.Write("site/word.htm", "<span lang=x\r\nstyle=y>b</span>\r\n");
	TerminalRun run(Launch{{"-c", "exec \"$0\" site > log", Program()}, {{"LANG", "C"}},
	    folder.Path().string(), "sh"});
	ASSERT_TRUE(run.WaitFor(std::string(kEnglishDisclaimer) + ">"));
	run.Type("y");
	ASSERT_TRUE(run.WaitFor(EnglishWholeTagOffer(1) + ">"));
	run.Type("n");
	ASSERT_TRUE(run.WaitFor(kEnglishClosing));
	Ending ending = PressKeyToClose(run, " ");
	EXPECT_TRUE(ending.exited);
	EXPECT_EQ(ending.status, 1);
	EXPECT_EQ(run.Output(), std::string(kEnglishDisclaimer) + ">Y\n\n" + EnglishWholeTagOffer(1) +
	                            ">N\n\n" + kEnglishClosing);
	const std::string log = folder.Read("log");
	EXPECT_TRUE(ContainsInOrder(log, {std::string(kEnglishDisclaimer) + ">Y\n\n",
	    Job("site/a.htm", "1 tags have been removed."), EnglishWholeTagOffer(1) + ">N\n\n",
	    "Summary: 2 pages: ", kEnglishClosing})) << log;

	folder.Write("site/b.htm", kPage);
	TerminalRun yes(Launch{{"-c", "exec \"$0\" --yes site/b.htm > log", Program()}, {{"LANG", "C"}},
	    folder.Path().string(), "sh"});
	Ending quiet = yes.WaitForEnd();
	EXPECT_TRUE(quiet.exited);
	EXPECT_EQ(quiet.status, 0);
	EXPECT_EQ(yes.Output(), "");
	EXPECT_NE(folder.Read("log").find(Job("site/b.htm", "1 tags have been removed.")), std::string::npos);
}

TEST(ConsoleOnPipes, YesCleansTheFilesThenTheEndOfInputEndsTheClosingWait)
{
	TempFolder folder;
	folder.Write("page.html", kPage);
	folder.Write("notes.txt", kPage);
	PipeRun run = RunWithInput(InFolder(folder, {{"LANG", "C"}}, {"page.html", "notes.txt"}), "y");
	EXPECT_TRUE(run.ending.exited);
	EXPECT_EQ(run.ending.status, 0);
	EXPECT_EQ(run.output, std::string(kEnglishDisclaimer) + ">Y\n\n" +
	              Job("page.html", "1 tags have been removed.") +
	              "notes.txt is not a HTML file. Skipping.\n\n\n" + kEnglishClosing);
	EXPECT_EQ(folder.Read("page.html"), kCleaned);
	EXPECT_EQ(folder.Read("page.bak"), kPage);
}

TEST(ConsoleOnPipes, KeysBeforeTheAnswerAreIgnoredAndLaterOnesThrownAway)
{
	TempFolder folder;
	folder.Write("page.html", kPage);
	// The x, the line end and the arrow sequence ESC [ A come before the answer and must leave no
	// trace in the output. The capital Y right behind the sequence is the answer, and the rest is
	// still unread when the closing prompt comes.
	PipeRun run = RunWithInput(InFolder(folder, {{"LANG", "C"}}), "x\r\n\x1b[AYkeys typed ahead");
	EXPECT_EQ(run.ending.status, 0);
	EXPECT_EQ(run.output, std::string(kEnglishDisclaimer) + ">Y\n\n" +
	              Job("page.html", "1 tags have been removed.") + kEnglishClosing);
}

TEST(ConsoleOnPipes, APathGivenTwiceIsCleanedTwice)
{
	TempFolder folder;
	folder.Write("page.html", kPage);
	PipeRun run = RunWithInput(InFolder(folder, {{"LANG", "C"}}, {"page.html", "page.html"}), "y");
	EXPECT_EQ(run.output, std::string(kEnglishDisclaimer) + ">Y\n\n" +
	              Job("page.html", "1 tags have been removed.") +
	              Job("page.html", "No tag has been removed.") +
	              "Summary: 2 pages: 1 cleaned, 1 had no language tag, 0 not cleaned.\nLanguage tags removed: 1.\n\n\n" +
	              kEnglishClosing);
	EXPECT_EQ(folder.Read("page.bak"), kPage);
}

// Said after the prompt's line when the input ends without an answer.
const char kNoAnswer[] = "\nThe input ended before Y or N: nothing was done. Scripts answer with --yes.\n";

struct Declining {
	const char* name;
	// A std::string and not a C string, because one case consists of zero bytes, which would end a
	// C string at once.
	std::string input;
	// All that may follow the ">" of the prompt: the echoed N with its blank line, or the notice
	// that no answer came.
	std::string echo;
	int status;  // N is an answer; an input that ends is none, and nothing was cleaned
};

// GoogleTest finds this overload through the argument's type and uses it to show the parameter;
// without it a failure would print the raw bytes of the struct.
void PrintTo(const Declining& value, std::ostream* out)
{
	*out << value.name;
}

class ConsoleDeclines : public testing::TestWithParam<Declining> {};

// N ends at once; so does an input that ends without an answer, which
// must never leave the program waiting or spinning.
TEST_P(ConsoleDeclines, NothingIsTouchedAndNoClosingPromptShown)
{
	TempFolder folder;
	folder.Write("page.html", kPage);
	PipeRun run = RunWithInput(InFolder(folder, {{"LANG", "C"}}), GetParam().input);
	EXPECT_TRUE(run.ending.exited);
	EXPECT_EQ(run.ending.status, GetParam().status);
	EXPECT_EQ(run.output, std::string(kEnglishDisclaimer) + ">" + GetParam().echo);
	// Contents is compared as a whole, so a stray .bak or .tmp file fails the test as surely as a
	// changed page.
	EXPECT_EQ(folder.Contents(), (std::map<std::string, std::string>{{"page.html", kPage}}));
}

// In CapitalN the y behind the N must not revive the run. The zero bytes need the explicit length
// 2, since the literal alone would give an empty string and repeat EmptyInput. The case names
// become part of the test names, so they must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Answers, ConsoleDeclines,
    testing::Values(Declining{"CapitalN", "Ny", "N\n\n", 0},
        Declining{"SmallNAfterOtherKeys", "x\nq n", "N\n\n", 0},
        Declining{"EmptyInput", "", kNoAnswer, 1},
        Declining{"InputEndsUnanswered", "x\x1b[A\r\n", kNoAnswer, 1},
        Declining{"ZeroBytesAreNoKeys", std::string("\0\0", 2), kNoAnswer, 1}),
    [](const testing::TestParamInfo<Declining>& info) { return std::string(info.param.name); });

TEST(ConsoleOnPipes, AClosedInputDeclines)
{
	TempFolder folder;
	folder.Write("page.html", kPage);
	// A closed input must count as one that ended: the same notice and status 1 are expected as
	// for EmptyInput.
	PipeRun run = RunWithoutInput(InFolder(folder, {{"LANG", "C"}}));
	EXPECT_TRUE(run.ending.exited);
	EXPECT_EQ(run.ending.status, 1);
	EXPECT_EQ(run.output, std::string(kEnglishDisclaimer) + ">" + kNoAnswer);
	EXPECT_EQ(folder.Read("page.html"), kPage);
}

struct Locale {
	const char* name;
	Environment environment;
	const char* codeset;  // the Japanese texts' character set; nullptr: English
};

void PrintTo(const Locale& value, std::ostream* out)
{
	*out << value.name;
}

class ConsoleLanguage : public testing::TestWithParam<Locale> {};

// A pipe or a file gets the Japanese texts in the locale's character set,
// as a terminal does: a log saved with tee is readable.
TEST_P(ConsoleLanguage, DisclaimerAndClosingPromptFollowTheLocaleVariables)
{
	TempFolder folder;
	folder.Write("page.html", kPage);
	PipeRun run = RunWithInput(InFolder(folder, GetParam().environment), "y");
	const char* codeset = GetParam().codeset;
	std::string disclaimer = codeset ? Encode(kJapaneseDisclaimerUtf8, codeset) : kEnglishDisclaimer;
	std::string closing = codeset ? Encode(kJapaneseClosingUtf8, codeset) : kEnglishClosing;
	EXPECT_EQ(run.ending.status, 0);
	EXPECT_EQ(run.output, disclaimer + ">Y\n\n" +
	              Job("page.html", "1 tags have been removed.") + closing);
}

// None of these locales is installed here: the name alone tells the
// language and, where it names one, the character set (else UTF-8).
INSTANTIATE_TEST_SUITE_P(Variables, ConsoleLanguage,
    testing::Values(Locale{"LangJapaneseUtf8", {{"LANG", "ja_JP.UTF-8"}}, "UTF-8"},
        Locale{"LangJapaneseShiftJis", {{"LANG", "ja_JP.SJIS"}}, "SHIFT_JIS"},
        Locale{"LangJustJa", {{"LANG", "ja"}}, "UTF-8"},
        Locale{"LangC", {{"LANG", "C"}}, nullptr},
        Locale{"NoVariables", {}, nullptr},
        Locale{"LangEnglish", {{"LANG", "en_US.UTF-8"}}, nullptr},
        Locale{"LcAllOverLang", {{"LC_ALL", "C"}, {"LANG", "ja_JP.UTF-8"}}, nullptr},
        Locale{"LcAllJapanese", {{"LC_ALL", "ja_JP.UTF-8"}, {"LANG", "C"}}, "UTF-8"},
        Locale{"LcMessagesOverLang", {{"LC_MESSAGES", "ja_JP.eucJP"}, {"LANG", "de_DE.UTF-8"}}, "UTF-8"},
        Locale{"LcMessagesNamesTheCharacterSet", {{"LC_MESSAGES", "ja_JP.eucJP"}, {"LANG", "C"}}, "EUC-JP"},
        Locale{"LcAllOverLcMessages", {{"LC_ALL", "fr_FR"}, {"LC_MESSAGES", "ja_JP.UTF-8"}}, nullptr},
        Locale{"EmptyLcAllIsPassedOver", {{"LC_ALL", ""}, {"LANG", "ja_JP.UTF-8"}}, "UTF-8"},
        Locale{"LcCtypeTellsNoLanguage", {{"LC_CTYPE", "ja_JP.UTF-8"}, {"LANG", "C"}}, nullptr},
        Locale{"LcCtypeTellsTheCharacterSet", {{"LC_CTYPE", "ja_JP.SJIS"}, {"LANG", "ja_JP.UTF-8"}}, "SHIFT_JIS"},
        // No Japanese in that character set: the bytes go as they stand.
        Locale{"ImpossibleConversion", {{"LANG", "ja_JP.ISO-8859-1"}}, "SHIFT_JIS"}),
    [](const testing::TestParamInfo<Locale>& info) { return std::string(info.param.name); });

// A Shift-JIS locale made for the test in a folder of its own (LOCPATH),
// so that the C library itself knows it; skipped where it cannot be made.
class InstalledShiftJisLocale : public testing::Test {
protected:
	void SetUp() override
	{
		std::string localedef = FindTool("localedef");
		if (localedef.empty())
			GTEST_SKIP() << "localedef is not installed: no Shift-JIS locale can be made";
		for (const char* name : {"ja_JP.SJIS", "ja_JP@quellmark"}) {
			std::string target = locales_.Path().string() + "/" + name;
			// localedef warns that Shift-JIS is not ASCII compatible and
			// ends with 1; the locale is made all the same.
			PipeRun made = RunWithInput(Launch{{"--no-warnings=ascii", "-f", "SHIFT_JIS", "-i",
			    "ja_JP", target}, {}, "", localedef}, "");
			if (!std::filesystem::exists(target + "/LC_CTYPE"))
				GTEST_SKIP() << "localedef could not make a Shift-JIS locale: " << made.output;
		}
	}

	Environment Japanese(const char* locale) const
	{
		return {{"LOCPATH", locales_.Path().string()}, {"LANG", locale}};
	}

	TempFolder locales_;
};

// "ja_JP@quellmark" names no character set: only the installed locale says
// it is Shift-JIS.
TEST_F(InstalledShiftJisLocale, APipeGetsTheShiftJisBytes)
{
	for (const char* locale : {"ja_JP.SJIS", "ja_JP@quellmark"}) {
		SCOPED_TRACE(locale);
		TempFolder folder;
		folder.Write("page.html", kPage);
		PipeRun run = RunWithInput(InFolder(folder, Japanese(locale)), "y");
		EXPECT_EQ(run.ending.status, 0);
		EXPECT_EQ(run.output, Encode(kJapaneseDisclaimerUtf8, "SHIFT_JIS") + ">Y\n\n" +
		              Job("page.html", "1 tags have been removed.") +
		              Encode(kJapaneseClosingUtf8, "SHIFT_JIS"));
	}
}

TEST(ConsoleTexts, TheWaveDashOfLineTwoIsTheBytePair8160)
{
	// The tag in front of the dash is 16 bytes long, so the dash is the two bytes at offset 16.
	// Variants of Shift-JIS disagree about the Unicode character for this pair, so the test pins
	// the conversion on which the expected Japanese texts rest.
	std::string line = Encode("<span lang=\"..\">〜</span>", "SHIFT_JIS");
	EXPECT_EQ(line.substr(16, 2), "\x81\x60");
}

// ---- On a terminal ---------------------------------------------------------

bool Canonical(const termios& mode)
{
	// Compared with the full mask and not with zero, so that a terminal with only one of the two
	// flags given back does not pass.
	return (mode.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
}


struct TerminalLocale {
	const char* name;
	Environment environment;
	// Handed to Encode for the expected texts, so it names the bytes the terminal should receive,
	// not the spelling used in the locale.
	const char* codeset;  // nullptr: English
};

void PrintTo(const TerminalLocale& value, std::ostream* out)
{
	*out << value.name;
}

class TerminalLanguage : public testing::TestWithParam<TerminalLocale> {};

// A terminal gets the Japanese texts in its locale's character set.
TEST_P(TerminalLanguage, TextsReachTheTerminalInItsCharacterSet)
{
	TempFolder folder;
	folder.Write("page.html", kPage);
	TerminalRun run(InFolder(folder, GetParam().environment));
	const char* codeset = GetParam().codeset;
	std::string disclaimer = codeset ? Encode(kJapaneseDisclaimerUtf8, codeset) : kEnglishDisclaimer;
	std::string closing = codeset ? Encode(kJapaneseClosingUtf8, codeset) : kEnglishClosing;
	ASSERT_TRUE(run.WaitFor("\n\n>"));
	// Waits until both flags are cleared instead of reading the mode once, since seeing the prompt
	// does not by itself prove that the mode has changed.
	ASSERT_TRUE(run.WaitForMode(ICANON | ECHO, 0));
	EXPECT_EQ(run.Output(), disclaimer + ">");
	run.Type("y");
	ASSERT_TRUE(run.WaitFor(closing));
	Ending ending = PressKeyToClose(run, " ");
	EXPECT_TRUE(ending.exited);
	EXPECT_EQ(ending.status, 0);
	EXPECT_EQ(run.Output(), disclaimer + ">Y\n\n" + Job("page.html", "1 tags have been removed.") +
	              closing);
	EXPECT_TRUE(Canonical(run.Mode()));
}

// Language and character set come from the same deciding variable: with LC_ALL=ja_JP.UTF-8 over
// LANG=ja_JP.SJIS the texts arrive in UTF-8. The spelling utf8 must be understood like UTF-8.
INSTANTIATE_TEST_SUITE_P(Variables, TerminalLanguage,
    testing::Values(TerminalLocale{"Utf8", {{"LANG", "ja_JP.UTF-8"}}, "UTF-8"},
        TerminalLocale{"ShiftJis", {{"LANG", "ja_JP.SJIS"}}, "SHIFT_JIS"},
        TerminalLocale{"EucJp", {{"LC_ALL", "ja_JP.eucJP"}}, "EUC-JP"},
        TerminalLocale{"LowerCaseUtf8", {{"LANG", "ja_JP.utf8"}}, "UTF-8"},
        // No Japanese in that character set: the bytes go as they stand.
        TerminalLocale{"ImpossibleConversion", {{"LANG", "ja_JP.ISO-8859-1"}}, "SHIFT_JIS"},
        TerminalLocale{"LcAllUtf8OverLangShiftJis", {{"LC_ALL", "ja_JP.UTF-8"}, {"LANG", "ja_JP.SJIS"}}, "UTF-8"},
        TerminalLocale{"English", {{"LANG", "C"}}, nullptr},
        TerminalLocale{"LcAllOverLang", {{"LC_ALL", "en_GB.UTF-8"}, {"LANG", "ja_JP.UTF-8"}}, nullptr}),
    [](const testing::TestParamInfo<TerminalLocale>& info) { return std::string(info.param.name); });

TEST(ConsoleOnTerminal, KeysOtherThanYAndNDoNothingAndAreNotEchoed)
{
	TempFolder folder;
	folder.Write("page.html", kPage);
	TerminalRun run(InFolder(folder, {{"LANG", "C"}}));
	ASSERT_TRUE(run.WaitFor("\n\n>"));
	// Plain characters, a carriage return and two multi-byte keys, one starting with ESC [ and one
	// with ESC O. No byte of a sequence may be taken for an answer or show up on the screen.
	for (const char* key : {"x", "\x1b[A", "\r", "\x1bOP", "1"}) {
		run.Type(key);
		// That nothing happens cannot be waited for, so each key gets 150 ms in which a wrong
		// reaction could end the program.
		EXPECT_TRUE(run.StillRunningAfter(Milliseconds(150))) << key;
	}
	EXPECT_EQ(run.Output(), std::string(kEnglishDisclaimer) + ">");
	EXPECT_EQ(folder.Read("page.html"), kPage);
	run.Type("y");
	ASSERT_TRUE(run.WaitFor(kEnglishClosing));
	EXPECT_EQ(run.Output(), std::string(kEnglishDisclaimer) + ">Y\n\n" +
	              Job("page.html", "1 tags have been removed.") + kEnglishClosing);
	Ending ending = PressKeyToClose(run, "q");
	EXPECT_TRUE(ending.exited);
	EXPECT_EQ(ending.status, 0);
}

TEST(ConsoleOnTerminal, CapitalNEndsAtOnceWithoutTouchingAFile)
{
	TempFolder folder;
	folder.Write("page.html", kPage);
	TerminalRun run(InFolder(folder, {{"LANG", "C"}}));
	ASSERT_TRUE(run.WaitFor("\n\n>"));
	// No Enter follows: the terminal is out of line mode, so the single byte reaches the program
	// at once.
	run.Type("N");
	Ending ending = run.WaitForEnd();
	EXPECT_TRUE(ending.exited);
	EXPECT_EQ(ending.status, 0);
	EXPECT_EQ(run.Output(), std::string(kEnglishDisclaimer) + ">N\n\n");
	EXPECT_EQ(folder.Contents(), (std::map<std::string, std::string>{{"page.html", kPage}}));
	EXPECT_TRUE(Canonical(run.Mode()));
}

// Keys typed behind the answer wait in the terminal while the jobs run:
// they must neither show in the report (echo stays off from the disclaimer
// to the closing key) nor end the closing wait.
TEST(ConsoleOnTerminal, KeysTypedWhileJobsRunDoNotEndTheClosingWait)
{
	TempFolder folder;
	folder.Write("slow.html", kPage);
	TerminalRun run(InFolder(folder, {{"LANG", "C"}}, {"slow.html"}));
	ASSERT_TRUE(run.WaitFor("\n\n>"));
	// Sent in one piece, so that abc and the arrow key are already waiting when the y is accepted.
	run.Type("yabc\x1b[B");
	ASSERT_TRUE(run.WaitFor("FILE : slow.html\n"));
	EXPECT_EQ(run.Mode().c_lflag & (ICANON | ECHO), 0u) << "echo stays off while jobs run";
	ASSERT_TRUE(run.WaitFor(kEnglishClosing));
	// A leftover key would end the closing wait almost at once, so still running after 300 ms
	// shows that they were dropped.
	EXPECT_TRUE(run.StillRunningAfter(Milliseconds(300)));
	// An arrow key is one key: nothing of it is left for the shell.
	Ending ending = PressKeyToClose(run, "\x1b[D");
	EXPECT_TRUE(ending.exited);
	EXPECT_EQ(ending.status, 0);
	EXPECT_EQ(run.UnreadInput(), "");
	EXPECT_TRUE(Canonical(run.Mode()));
	EXPECT_EQ(run.Output(), std::string(kEnglishDisclaimer) + ">Y\n\n" +
	              Job("slow.html", "1 tags have been removed.") + kEnglishClosing);
	EXPECT_EQ(folder.Read("slow.html"), kCleaned);
}

struct Interruption {
	const char* name;
	const char* keys;  // typed, or else the signal is sent
	// Also the signal expected to end the program when keys are typed, where the terminal itself
	// turns the key into the signal.
	int signal;
};

void PrintTo(const Interruption& value, std::ostream* out)
{
	*out << value.name;
}

class TerminalRestored : public testing::TestWithParam<Interruption> {};

TEST_P(TerminalRestored, ASignalDuringAWaitGivesTheTerminalBack)
{
	TempFolder folder;
	folder.Write("page.html", kPage);
	TerminalRun run(InFolder(folder, {{"LANG", "C"}}));
	ASSERT_TRUE(run.WaitFor("\n\n>"));
	// The signal must not come before echo is off, or finding the terminal in its normal mode
	// afterwards would prove nothing.
	ASSERT_TRUE(run.WaitForMode(ICANON | ECHO, 0));
	if (GetParam().keys != nullptr)
		run.Type(GetParam().keys);
	else
		run.Signal(GetParam().signal);
	Ending ending = run.WaitForEnd();
	// The program must die of the signal itself and not exit with a status of its own; the status
	// then holds the signal number.
	EXPECT_TRUE(ending.signalled);
	EXPECT_EQ(ending.status, GetParam().signal);
	EXPECT_TRUE(Canonical(run.Mode()));
	EXPECT_EQ(folder.Read("page.html"), kPage);
}

// Echo is off while the jobs run too: a signal then must also give the
// terminal back, and take the job's partial copy with it. The page is large
// enough that the job is still copying when the program is stopped at its
// "FILE" line; the signal is sent, or typed, while it is stopped and is met
// once it goes on.
TEST_P(TerminalRestored, ASignalDuringAJobGivesTheTerminalBack)
{
	TempFolder folder;
	std::string page;
	// The loop stops at the first size of at least 64 MiB (67,108,864 bytes), so the page may run
	// over by part of one kPage; the extra 4,096 bytes leave room for that without another
	// reallocation.
	page.reserve((64u << 20) + 4096);
	while (page.size() < (64u << 20))
		page += kPage;
	folder.Write("slow.html", page);
	TerminalRun run(InFolder(folder, {{"LANG", "C"}}, {"slow.html"}));
	ASSERT_TRUE(run.WaitFor("\n\n>"));
	run.Type("y");
	ASSERT_TRUE(run.WaitFor("FILE : slow.html\n"));
	// SIGSTOP cannot be caught or ignored, so it freezes the job wherever it is. The signal under
	// test stays pending until SIGCONT, which therefore has to come last.
	run.Signal(SIGSTOP);
	ASSERT_TRUE(run.WaitForMode(ICANON | ECHO, 0));
	if (GetParam().keys != nullptr)
		run.Type(GetParam().keys);
	else
		run.Signal(GetParam().signal);
	run.Signal(SIGCONT);
	Ending ending = run.WaitForEnd();
	EXPECT_TRUE(ending.signalled);
	EXPECT_EQ(ending.status, GetParam().signal);
	EXPECT_TRUE(Canonical(run.Mode()));
	// Guards the test's own premise: a finished report means that the signal came too late to
	// interrupt the copy.
	ASSERT_EQ(run.Output().find("tags have been removed"), std::string::npos)
	    << "the job was over before the signal: the page is too small for this machine";
	// Compared inside EXPECT_TRUE, because EXPECT_EQ would print both 64 MiB pages on a failure.
	EXPECT_TRUE(folder.Contents() == (std::map<std::string, std::string>{{"slow.html", page}}))
	    << "the page changed, or a partial copy stayed";
}

// Only ControlC is typed, which works only if the program leaves the terminal's signal keys
// switched on while echo and line mode are off. The other three are sent straight to the process.
INSTANTIATE_TEST_SUITE_P(Signals, TerminalRestored,
    testing::Values(Interruption{"ControlC", "\x03", SIGINT},
        Interruption{"Terminate", nullptr, SIGTERM}, Interruption{"HangUp", nullptr, SIGHUP},
        Interruption{"Quit", nullptr, SIGQUIT}),
    [](const testing::TestParamInfo<Interruption>& info) { return std::string(info.param.name); });

}  // namespace
