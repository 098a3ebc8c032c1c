// The file picker with the dialog's console form, as a user on a plain
// terminal meets it, and the selection buffer's two shapes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "console/picker.h"
#include "tests/support/expected_texts.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Drives the picker through its console form and checks the exact text it prints, then checks how
// the chosen paths are packed into the dialog's buffer. The fixture's Answer runs one whole
// session on a terminal, from the disclaimer to the closing key, and returns what follows the
// prompt, so each test states only the typed line and its result. Two tests use pipes instead,
// where nothing is echoed and the end of the input matters. The last tests call FillSelection
// directly, without starting the program.
const char kPrompt[] = "File names (quote a name that holds spaces; an empty line cancels): ";

// A terminal without a graphical session: the picker asks on the console.
class ConsoleForm : public testing::Test {
protected:
	void SetUp() override
	{
		// The path is resolved because it is compared with the folder the program reports and
		// prints; a symbolic link in the temporary path would make the two differ.
		folder_ = fs::canonical(temp_.Path()).string();
		temp_.Write("a.html", kPage);
		temp_.Write("b c.html", kPage);
		fs::create_directory(temp_.Path() / "sub");
		temp_.Write("sub/d.html", kPage);
	}

	// Runs the picker, types line into its form and returns what the
	// program printed after it, up to and with the closing prompt.
	std::string Answer(const std::string& line)
	{
		// No argument names a page, which is what brings up the picker, and LANG=C gives the
		// English texts compared below.
		TerminalRun run(Launch{{}, {{"LANG", "C"}}, temp_.Path().string()});
		// Each key is typed only after the text that asks for it has appeared, so no input can
		// land in an earlier question.
		EXPECT_TRUE(run.WaitFor("\n\n>"));
		run.Type("y");
		EXPECT_TRUE(run.WaitFor(kPrompt));
		EXPECT_EQ(run.Output(), std::string(kEnglishDisclaimer) + ">Y\n\n" +
		              "Quellmark: Select HTML Files\n" +
		              "HTML (*.html, *.htm): *.html;*.htm\n" + "Folder: " + folder_ + "\n" +
		              kPrompt);
		// Measured after the prompt and before typing, so the returned text begins with the echo
		// of the line itself.
		std::size_t start = run.Output().size();
		run.Type(line + "\r");
		EXPECT_TRUE(run.WaitFor(kEnglishClosing));
		// Whatever the dialog did, the program is back in its folder.
		EXPECT_EQ(run.CurrentFolder(), folder_);
		Ending ending = PressKeyToClose(run, "q");
		EXPECT_TRUE(ending.exited);
		// Status 0 is demanded of each session run here, so a line that leaves a page uncleaned
		// cannot be tested through Answer.
		EXPECT_EQ(ending.status, 0);
		// The terminal echoes the line as it is typed.
		return run.Output().substr(start);
	}

	TempFolder temp_;
	std::string folder_;
};

TEST_F(ConsoleForm, OneNameIsTheChosenFilesFullPath)
{
	EXPECT_EQ(Answer("a.html"), "a.html\n" "Path: " + folder_ + "/a.html\n" +
	              Job(folder_ + "/a.html", "1 tags have been removed.") + kEnglishClosing);
	EXPECT_EQ(temp_.Read("a.html"), kCleaned);
	EXPECT_EQ(temp_.Read("b c.html"), kPage);
}

TEST_F(ConsoleForm, SeveralNamesGiveTheFolderOnceThenAJobForEach)
{
	EXPECT_EQ(Answer("a.html \"b c.html\" a.html"),
	    "a.html \"b c.html\" a.html\n" "Path: " + folder_ + "\n" +
	        Job(folder_ + "/a.html", "1 tags have been removed.") +
	        Job(folder_ + "/b c.html", "1 tags have been removed.") +
	        Job(folder_ + "/a.html", "No tag has been removed.") +
	        "Summary: 3 pages: 2 cleaned, 1 had no language tag, 0 not cleaned.\nLanguage tags removed: 2.\n\n\n" +
	        kEnglishClosing);
	EXPECT_EQ(temp_.Read("b c.html"), kCleaned);
}

TEST_F(ConsoleForm, NamesInSubfoldersAndEscapedSpacesKeepTheirPlace)
{
	// A name that is no page is skipped; one that does not exist is not.
	temp_.Write("notes.txt", "not a page");
	EXPECT_EQ(Answer("'b c.html'   sub/d.html notes.txt"),
	    "'b c.html'   sub/d.html notes.txt\n" "Path: " + folder_ + "\n" +
	        Job(folder_ + "/b c.html", "1 tags have been removed.") +
	        Job(folder_ + "/sub/d.html", "1 tags have been removed.") + folder_ +
	        "/notes.txt is not a HTML file. Skipping.\n\n\n" +
	        "Summary: 2 pages: 2 cleaned, 0 had no language tag, 0 not cleaned.\nLanguage tags removed: 2.\n\n\n" +
	        kEnglishClosing);
	EXPECT_EQ(temp_.Read("sub/d.html"), kCleaned);
}

TEST_F(ConsoleForm, ABackslashTakesTheSpaceIntoTheName)
{
	EXPECT_EQ(Answer("b\\ c.html"), "b\\ c.html\n" "Path: " + folder_ + "/b c.html\n" +
	              Job(folder_ + "/b c.html", "1 tags have been removed.") + kEnglishClosing);
}

// ---- The form works like the command line ------------------------------------

TEST_F(ConsoleForm, AFolderIsWalkedAsAFolderArgumentIs)
{
	EXPECT_EQ(Answer("sub"), "sub\n" "Path: " + folder_ + "/sub\n" +
	              Job(folder_ + "/sub/d.html", "1 tags have been removed.") + kEnglishClosing);
	EXPECT_EQ(temp_.Read("sub/d.html"), kCleaned);
	EXPECT_EQ(temp_.Read("a.html"), kPage);
}

// Byte order, whatever the locale: capitals before small letters.
TEST_F(ConsoleForm, APatternGivesWhatItMatchesInByteOrder)
{
	temp_.Write("B.html", kPage);
	temp_.Write("a.htm", kPage);
	EXPECT_EQ(Answer("*.html s?b/*"), "*.html s?b/*\n" "Path: " + folder_ + "\n" +
	              Job(folder_ + "/B.html", "1 tags have been removed.") +
	              Job(folder_ + "/a.html", "1 tags have been removed.") +
	              Job(folder_ + "/b c.html", "1 tags have been removed.") +
	              Job(folder_ + "/sub/d.html", "1 tags have been removed.") +
	              "Summary: 4 pages: 4 cleaned, 0 had no language tag, 0 not cleaned.\nLanguage tags removed: 4.\n\n\n" +
	              kEnglishClosing);
	EXPECT_EQ(temp_.Read("a.htm"), kPage);
}

TEST_F(ConsoleForm, APatternThatMatchesNothingIsSaid)
{
	EXPECT_EQ(Answer("*.xyz a.html"), "*.xyz a.html\n" "Nothing matches *.xyz.\n"
	              "Path: " + folder_ + "/a.html\n" +
	              Job(folder_ + "/a.html", "1 tags have been removed.") + kEnglishClosing);
}

// Quoted or escaped, * and ? are bytes of the name, as at a shell.
TEST_F(ConsoleForm, AQuotedOrEscapedWildcardIsPartOfTheName)
{
	temp_.Write("a*.html", kPage);
	temp_.Write("x?.html", kPage);
	EXPECT_EQ(Answer("'a*.html' x\\?.html"), "'a*.html' x\\?.html\n" "Path: " + folder_ + "\n" +
	              Job(folder_ + "/a*.html", "1 tags have been removed.") +
	              Job(folder_ + "/x?.html", "1 tags have been removed.") +
	              "Summary: 2 pages: 2 cleaned, 0 had no language tag, 0 not cleaned.\nLanguage tags removed: 2.\n\n\n" +
	              kEnglishClosing);
	EXPECT_EQ(temp_.Read("a.html"), kPage);
}

TEST_F(ConsoleForm, AnEmptyLineCancelsAndNothingIsPrinted)
{
	// Comparing the whole folder also shows that no backup or temporary file was left behind.
	std::map<std::string, std::string> before = temp_.Contents();
	EXPECT_EQ(Answer(""), std::string("\n") + kEnglishClosing);
	EXPECT_EQ(temp_.Contents(), before);
}

TEST_F(ConsoleForm, ALineOfSpacesCancels)
{
	EXPECT_EQ(Answer("   "), std::string("   \n") + kEnglishClosing);
}

// folder, separator and name make the system's longest path (PATH_MAX) or
// more: that name is left alone with a line that says so, and counts as
// not cleaned; the others are cleaned. One byte less fits.
TEST(ConsoleFormLongPath, ANameThatMakesTooLongAPathIsSkipped)
{
	TempFolder temp;
	const std::string base = fs::canonical(temp.Path()).string();
	const std::string folder = PathOfLength(base, kPathBufferSize - 250, 'd', "");
	fs::create_directories(folder);
	const std::string tooLong = std::string(kPathBufferSize - folder.size() - 1 - 5, 'x') + ".html";
	const std::string fitting = std::string(kPathBufferSize - 1 - folder.size() - 1 - 5, 'y') + ".html";
	ASSERT_EQ((folder + "/" + tooLong).size(), kPathBufferSize);
	std::ofstream(folder + "/" + fitting) << kPage;
	PipeRun run = RunWithInput(Launch{{}, {{"LANG", "C"}}, folder}, "y" + tooLong + " " + fitting + "\n");
	std::string form = std::string("Quellmark: Select HTML Files\n") +
	    "HTML (*.html, *.htm): *.html;*.htm\n" + "Folder: " + folder + "\n" + kPrompt;
	EXPECT_EQ(run.ending.status, 1);
	EXPECT_EQ(run.output, std::string(kEnglishDisclaimer) + ">Y\n\n" + form + "Path: " + folder +
	              "\n" + folder + "/" + tooLong + ": the path is " + std::to_string(kPathBufferSize) +
	              " bytes or longer. Skipping.\n\n\n" +
	              Job(folder + "/" + fitting, "1 tags have been removed.") +
	              "Summary: 2 pages: 1 cleaned, 0 had no language tag, 1 not cleaned.\nLanguage tags removed: 1.\n" +
	              "Not cleaned (path-too-long): " + folder + "/" + tooLong + "\n\n\n" +
	              kEnglishClosing);
	EXPECT_EQ(ReadWholeFile(folder + "/" + fitting), kCleaned);
	// The fitting page and its backup: nothing else was made.
	EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

TEST(ConsoleFormOnPipes, TheEndOfInputCancelsAndEndsTheClosingWait)
{
	TempFolder temp;
	temp.Write("a.html", kPage);
	// The input ends right after the disclaimer's answer, so both the form and the closing wait
	// meet its end.
	PipeRun run = RunWithInput(Launch{{}, {{"LANG", "C"}}, temp.Path().string()}, "y");
	EXPECT_TRUE(run.ending.exited);
	EXPECT_EQ(run.ending.status, 0);
	EXPECT_EQ(run.output.substr(run.output.size() - std::strlen(kPrompt) - std::strlen(kEnglishClosing)),
	    std::string(kPrompt) + kEnglishClosing);
	EXPECT_EQ(temp.Read("a.html"), kPage);
}

// More names than the selection holds, as a pattern can give: said, never a
// silent cancel, and nothing is touched.
TEST(ConsoleFormOnPipes, NamesThatDoNotFitTheSelectionAreSaid)
{
	TempFolder temp;
	for (int i = 0; i < 700; ++i)
		temp.Write(std::to_string(1000 + i) + std::string(96, 'n') + ".html", kPage);
	std::map<std::string, std::string> before = temp.Contents();
	PipeRun run = RunWithInput(Launch{{}, {{"LANG", "C"}}, temp.Path().string()}, "y*.html\n");
	EXPECT_TRUE(run.ending.exited);
	EXPECT_EQ(run.ending.status, 1);
	EXPECT_TRUE(ContainsInOrder(run.output, {std::string(kPrompt) + "No file was chosen: the names"
	    " typed do not fit in one selection of 65536 bytes; the name of their folder cleans every"
	    " page in it.\n" + kEnglishClosing}));
	EXPECT_EQ(temp.Contents(), before);
}

// ---- The selection buffer ----------------------------------------------------

struct Shape {
	const char* name;
	std::vector<std::string> paths;
	std::string selection;  // as filled, up to and with its final zero
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in place of the
// struct's raw bytes.
void PrintTo(const Shape& value, std::ostream* out)
{
	*out << value.name;
}

class SelectionShapes : public testing::TestWithParam<Shape> {};

TEST_P(SelectionShapes, PathsAreFilledInTheDialogsShapes)
{
	std::string list;
	// The input form is the paths back to back, each closed by its own zero.
	for (const std::string& path : GetParam().paths)
		list += path + '\0';
	// The filler is not zero, so a terminator that was never written shows up as '#' instead of
	// passing by chance.
	std::vector<char> buffer(1024, '#');
	FileDialogRequest request = {};
	request.selection = buffer.data();
	request.selectionSize = buffer.size();
	ASSERT_TRUE(FillSelection(list.data(), GetParam().paths.size(), request));
	// The length is given explicitly because the selection holds zeros inside; built from the
	// pointer alone, the string would stop at the first one.
	EXPECT_EQ(std::string(buffer.data(), GetParam().selection.size()), GetParam().selection);
}

using namespace std::string_literals;

// One path stands whole; several become their deepest common folder followed by names relative to
// it. The folder is cut at a separator, not at the last equal character: /site/ab and /site/abc
// share "/site". The s suffix keeps the embedded zeros in the literals.
INSTANTIATE_TEST_SUITE_P(Answers, SelectionShapes,
    testing::Values(Shape{"OneFile", {"/site/a.html"}, "/site/a.html\0\0"s},
        Shape{"SameFolder", {"/site/a.html", "/site/b.htm"}, "/site\0a.html\0b.htm\0\0"s},
        Shape{"FolderNamesThatShareAPrefix", {"/site/ab/x.html", "/site/abc/y.html"},
            "/site\0ab/x.html\0abc/y.html\0\0"s},
        Shape{"DeeperAndShallower", {"/site/a/b/x.html", "/site/y.html"}, "/site\0a/b/x.html\0y.html\0\0"s},
        Shape{"OnlyTheRootShared", {"/a/x.html", "/b/y.html"}, "/\0a/x.html\0b/y.html\0\0"s}),
    [](const testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

TEST(SelectionBuffer, PathsThatDoNotFitAreRefused)
{
	std::string list = "/site/a.html\0/site/b.html\0"s;
	// "/site", 0, "a.html", 0, "b.html", 0, 0 takes 21 bytes.
	std::vector<char> buffer(21);
	FileDialogRequest request = {};
	request.selection = buffer.data();
	request.selectionSize = buffer.size();
	EXPECT_TRUE(FillSelection(list.data(), 2, request));
	// One byte less leaves no room for the last of the closing zeros, though both names would
	// still fit.
	request.selectionSize = 20;
	EXPECT_FALSE(FillSelection(list.data(), 2, request));
	// A count of zero is refused as well, whatever the list holds.
	EXPECT_FALSE(FillSelection(list.data(), 0, request));
}

}  // namespace
