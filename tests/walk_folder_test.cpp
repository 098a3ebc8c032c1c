// Folders given as arguments: which files of a tree are cleaned, in which
// order, and what is said about the rest.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// The start of every run with --yes: the disclaimer, answered.
std::string Answered()
{
	return std::string(kEnglishDisclaimer) + ">Y\n\n";
}

// As find -exec or xargs run it: --yes, and no input at all.
PipeRun RunForScript(const TempFolder& folder, std::vector<std::string> arguments)
{
	arguments.insert(arguments.begin(), "--yes");
	PipeRun run = RunWithoutInput(Launch{arguments, {{"LANG", "C"}}, folder.Path().string()});
	ExpectCleanExit(run);
	return run;
}

// A small site with every kind of thing a walk meets.
class SiteTree : public testing::Test {
protected:
	void SetUp() override
	{
		for (const char* page : {"site/b.html", "site/Z.htm", "site/a.HTM", "site/sub/c.html",
		         "site/a-dir/deeper/d.htm", "site/.hidden/h.html", "site/_vti_cnf/b.html",
		         "site/_VTI_PVT/p.htm", "outside/o.html"})
			folder.Write(page, kPage);
		folder.Write("site/notes.txt", kPage);
		folder.Write("site/sub/plain.htm", "<p>plain</p>\r\n");
		fs::create_directory(folder.Path() / "site/empty");
		fs::create_directory_symlink("../outside", folder.Path() / "site/elsewhere");
		fs::create_directory_symlink("..", folder.Path() / "site/sub/loop");
		ASSERT_EQ(mkfifo((folder / "site/fifo.html").c_str(), 0600), 0);
	}

	TempFolder folder;
};

// Byte order ("Z" before "a"), a folder's pages before its subfolders,
// links to folders named and not entered, hidden and _vti_ folders and
// other files passed over without a word.
TEST_F(SiteTree, PagesAreCleanedFolderByFolderInByteOrder)
{
	PipeRun run = RunForScript(folder, {"site"});
	EXPECT_EQ(run.ending.status, 0);
	EXPECT_EQ(run.output, Answered() +
	              Job("site/Z.htm", "1 tags have been removed.") +
	              Job("site/a.HTM", "1 tags have been removed.") +
	              Job("site/b.html", "1 tags have been removed.") +
	              Job("site/a-dir/deeper/d.htm", "1 tags have been removed.") +
	              "site/elsewhere is a link to a folder. Not followed.\n\n\n" +
	              Job("site/sub/c.html", "1 tags have been removed.") +
	              Job("site/sub/plain.htm", "No tag has been removed.") +
	              "site/sub/loop is a link to a folder. Not followed.\n\n\n" +
	              "Summary: 6 pages: 5 cleaned, 1 had no language tag, 0 not cleaned.\nLanguage tags removed: 5.\n\n\n");
	for (const char* untouched : {"site/.hidden/h.html", "site/_vti_cnf/b.html",
	         "site/_VTI_PVT/p.htm", "outside/o.html", "site/notes.txt"})
		EXPECT_EQ(folder.Read(untouched), kPage) << untouched;
	EXPECT_EQ(folder.Read("site/sub/c.html"), kCleaned);
	EXPECT_FALSE(folder.Has("site/_vti_cnf/b.bak"));
	EXPECT_TRUE(fs::is_fifo(folder.Path() / "site/fifo.html"));
}

// A folder named with a separator at its end gives the same paths.
TEST_F(SiteTree, ATrailingSeparatorAddsNoSecondOne)
{
	PipeRun run = RunForScript(folder, {"site/sub/"});
	EXPECT_EQ(run.output, Answered() + Job("site/sub/c.html", "1 tags have been removed.") +
	              Job("site/sub/plain.htm", "No tag has been removed.") +
	              "site/sub/loop is a link to a folder. Not followed.\n\n\n" +
	              "Summary: 2 pages: 1 cleaned, 1 had no language tag, 0 not cleaned.\nLanguage tags removed: 1.\n\n\n");
}

// Arguments keep their order; a folder among them is walked in its place,
// a link to a folder named by the user is walked, and a folder without
// any page says so in one line.
TEST_F(SiteTree, FoldersAndFilesAsArgumentsInTheirOrder)
{
	PipeRun run = RunForScript(folder, {"outside/o.html", "site/empty", "site/elsewhere",
	    "site/a-dir", "site/.hidden"});
	EXPECT_EQ(run.ending.status, 0);
	EXPECT_EQ(run.output, Answered() + Job("outside/o.html", "1 tags have been removed.") +
	              "No .htm or .html page in the folder site/empty or below it.\n\n\n" +
	              Job("site/elsewhere/o.html", "No tag has been removed.") +
	              Job("site/a-dir/deeper/d.htm", "1 tags have been removed.") +
	              // Named by the user, a hidden folder is walked like any other.
	              Job("site/.hidden/h.html", "1 tags have been removed.") +
	              "Summary: 4 pages: 3 cleaned, 1 had no language tag, 0 not cleaned.\nLanguage tags removed: 3.\n\n\n");
}

// Root reads every folder: as root, the program runs as nobody, from a
// copy nobody may run, on a tree that nobody owns.
void RunAsNobodyWhenRoot(const TempFolder& folder, const TempFolder& programFolder, Launch* launch)
{
	if (geteuid() != 0)
		return;
	launch->unprivileged = true;
	launch->program = programFolder / "quellmark";
	fs::copy_file(Program(), launch->program);
	chmod(programFolder.Path().c_str(), 0755);
	chmod(launch->program.c_str(), 0755);
	for (const auto& entry : fs::recursive_directory_iterator(folder.Path()))
		ASSERT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0);
	ASSERT_EQ(chown(folder.Path().c_str(), kNobody, kNobody), 0);
}

// A folder the user may not read: one line, the walk goes on, and the run
// ends as one in which pages were not cleaned.
TEST(FolderWalkPermissions, AnUnreadableFolderIsNamedAndTheWalkGoesOn)
{
	TempFolder folder;
	TempFolder programFolder;
	Launch launch{{"--yes", "site"}, {{"LANG", "C"}}, folder.Path().string()};
	folder.Write("site/a/page.html", kPage);
	folder.Write("site/b/secret.html", kPage);
	folder.Write("site/c/page.html", kPage);
	RunAsNobodyWhenRoot(folder, programFolder, &launch);
	chmod((folder / "site/b").c_str(), 0);
	PipeRun run = RunWithoutInput(launch);
	chmod((folder / "site/b").c_str(), 0755);
	EXPECT_TRUE(run.ending.exited);
	EXPECT_EQ(run.ending.status, 1);
	EXPECT_EQ(run.output, Answered() + Job("site/a/page.html", "1 tags have been removed.") +
	              "Could not read the folder site/b/ (Permission denied). Its pages are not"
	              " cleaned.\n\n\n" +
	              Job("site/c/page.html", "1 tags have been removed.") +
	              "Summary: 2 pages: 2 cleaned, 0 had no language tag, 0 not cleaned.\nLanguage tags removed: 2.\n"
	              "Folder not read: site/b/\n\n\n");
	EXPECT_EQ(folder.Read("site/b/secret.html"), kPage);
}

// The folder named is the one the user may not read: "Could not open" with
// the reason, and a run that failed, not a folder without pages.
TEST(FolderWalkPermissions, AnUnreadableFolderNamedByTheUserCouldNotBeOpened)
{
	TempFolder folder;
	TempFolder programFolder;
	Launch launch{{"--yes", "site"}, {{"LANG", "C"}}, folder.Path().string()};
	folder.Write("site/page.html", kPage);
	RunAsNobodyWhenRoot(folder, programFolder, &launch);
	chmod((folder / "site").c_str(), 0);
	PipeRun run = RunWithoutInput(launch);
	chmod((folder / "site").c_str(), 0755);
	ExpectCleanExit(run);
	EXPECT_EQ(run.ending.status, 1);
	EXPECT_EQ(run.output, Answered() + "Could not open site (Permission denied).\n\n\n");
	EXPECT_EQ(folder.Read("site/page.html"), kPage);
}

// A path that is neither a page nor a folder that opens says why, and the
// run fails; a page's name that does not open keeps the job's report.
TEST(FolderArguments, APathThatDoesNotOpenSaysWhyAndTheRunFails)
{
	TempFolder folder;
	folder.Write("site/a.html", kPage);
	fs::create_symlink("gone", folder.Path() / "dangling");
	const struct {
		std::vector<std::string> arguments;
		int status;
		std::string output;
	} cases[] = {
		{{"site/missing"}, 1, "Could not open site/missing (No such file or directory).\n\n\n"},
		{{"dangling"}, 1, "Could not open dangling (No such file or directory).\n\n\n"},
		// A page with a separator after it names no folder, as before.
		{{"site/a.html/"}, 0, "site/a.html/ is not a HTML file. Skipping.\n\n\n"},
		{{"nosuch", "site", "nosuch.htm"}, 1,
		    "Could not open nosuch (No such file or directory).\n\n\n" +
		        Job("site/a.html", "1 tags have been removed.") +
		        Job("nosuch.htm", "Could not open file.\nNo such file or directory.") +
		        "Summary: 2 pages: 1 cleaned, 0 had no language tag, 1 not cleaned.\nLanguage tags removed: 1.\n"
		        "Not cleaned (open-failed): nosuch.htm\n"
		        "Could not open: nosuch\n\n\n"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.arguments.front());
		PipeRun run = RunForScript(folder, c.arguments);
		EXPECT_EQ(run.ending.status, c.status);
		EXPECT_EQ(run.output, Answered() + c.output);
	}
}

// A link to a page met in a walk is named and not followed: the file it
// leads to may be one the user could not read, and its cleaned copy would
// land in the user's folder. Named by the user, the link is followed.
TEST(FolderWalkLinks, ALinkToAPageIsNamedAndNotFollowedUnlessNamed)
{
	TempFolder folder;
	folder.Write("site/a.html", kPage);
	folder.Write("private/secret.html", kPage);
	fs::create_symlink("../private/secret.html", folder.Path() / "site/b.html");
	fs::create_symlink("../private/secret.html", folder.Path() / "site/notes.txt");
	PipeRun run = RunForScript(folder, {"site"});
	EXPECT_EQ(run.ending.status, 0);
	EXPECT_EQ(run.output, Answered() + Job("site/a.html", "1 tags have been removed.") +
	              "site/b.html is a link to a file. Not followed.\n\n\n");
	EXPECT_EQ(folder.Read("private/secret.html"), kPage);
	EXPECT_TRUE(fs::is_symlink(folder.Path() / "site/b.html"));
	EXPECT_FALSE(folder.Has("site/b.bak"));

	run = RunForScript(folder, {"site/b.html"});
	EXPECT_EQ(run.output, Answered() + Job("site/b.html", "1 tags have been removed."));
	EXPECT_EQ(folder.Read("site/b.html"), kCleaned);
}

// The walk's own lines show a name as the job's do: on a terminal its
// control bytes are escaped, so no name clears the screen.
TEST(FolderWalkNames, TheWalksOwnLinesEscapeControlBytesOnATerminal)
{
	TempFolder folder;
	const std::string name = "e\x1b[2J\rx";
	folder.Write("site/" + name + "/p.txt", "not a page");
	fs::create_directory_symlink(name, folder.Path() / ("site/" + name + ".link"));
	fs::create_symlink(name + "/p.txt", folder.Path() / ("site/" + name + ".htm"));
	Launch launch{{"site"}, {{"LANG", "C"}}, folder.Path().string()};
	TerminalRun run(launch);
	ASSERT_TRUE(run.WaitFor("\n>"));
	run.Type("y");
	ASSERT_TRUE(run.WaitFor("or below it."));
	PressKeyToClose(run, "x");
	EXPECT_TRUE(ContainsInOrder(run.Output(), {
	    "site/e\\x1B[2J\\x0Dx.htm is a link to a file. Not followed.",
	    "site/e\\x1B[2J\\x0Dx.link is a link to a folder. Not followed.",
	    "No .htm or .html page in the folder site or below it."})) << run.Output();
	EXPECT_EQ(run.Output().find("\x1b[2J"), std::string::npos);
}

// A name with a line end cannot pass for a line of the summary, which a
// script reads line by line, also when the output is a pipe.
TEST(FolderWalkNames, ANameCannotForgeALineOfTheSummary)
{
	TempFolder folder;
	const std::string forged = "x\nSummary: 9 pages: 9 cleaned, 0 had no language tag, 0 not cleaned.\n.htm";
	// A tag that never ends: neither scan cleans the page.
	folder.Write("site/" + forged, "<span lang=x title='a\r\n");
	folder.Write("site/good.htm", kPage);
	PipeRun run = RunForScript(folder, {"site"});
	EXPECT_EQ(run.ending.status, 1);
	std::size_t summary = run.output.find("Summary: 2 pages");
	ASSERT_NE(summary, std::string::npos) << run.output;
	EXPECT_EQ(run.output.substr(summary),
	    "Summary: 2 pages: 1 cleaned, 0 had no language tag, 1 not cleaned.\nLanguage tags removed: 1.\n"
	    "Not cleaned (unended-tag): site/x\\x0ASummary: 9 pages: 9 cleaned, 0 had no language"
	    " tag, 0 not cleaned.\\x0A.htm\nPartial copies left: 1 (NAME.tmp beside each page in \"Error -1\"); --all cleans such pages, and --remove-backups removes the copies with the backups.\n\n\n");
}


// A file whose path from the test's folder is longer than the system
// takes, made and read from its folder's open descriptor.
void WriteInFolder(const std::string& folder, const std::string& name, const std::string& bytes)
{
	int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
	ASSERT_GE(dir, 0) << folder;
	int file = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
	close(dir);
	ASSERT_GE(file, 0) << name;
	EXPECT_EQ(write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
	close(file);
}

std::string ReadInFolder(const std::string& folder, const std::string& name)
{
	int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
	int file = dir < 0 ? -1 : openat(dir, name.c_str(), O_RDONLY);
	if (dir >= 0)
		close(dir);
	std::string bytes;
	char buffer[4096];
	for (ssize_t got; file >= 0 && (got = read(file, buffer, sizeof buffer)) > 0;)
		bytes.append(buffer, static_cast<std::size_t>(got));
	if (file >= 0)
		close(file);
	return bytes;
}

// A path found in a walk that reaches the system's limit (PATH_MAX) gets
// the job's own message, and the page is left alone.
TEST(FolderWalkLongNames, APathTooLongIsReportedAndLeftAlone)
{
	TempFolder folder;
	const std::string dir = PathOfLength("site/", kPathBufferSize - 250, 'd', "/");
	const std::string name = std::string(246, 'g') + ".htm";
	const std::string tooLong = dir + name;
	ASSERT_EQ(tooLong.size(), kPathBufferSize);
	std::filesystem::create_directories(folder / dir);
	WriteInFolder(folder / dir, name, kPage);
	folder.Write("site/short.htm", kPage);
	PipeRun run = RunForScript(folder, {"site"});
	EXPECT_EQ(run.ending.status, 1);
	EXPECT_TRUE(ContainsInOrder(run.output, {Job("site/short.htm", "1 tags have been removed."),
	    Job(tooLong, "The path is too long: it and its .tmp and .bak names must be shorter than " +
	        std::to_string(kPathBufferSize) + " bytes. The file is unchanged."),
	    "Summary: 2 pages: 1 cleaned, 0 had no language tag, 1 not cleaned.\nLanguage tags removed: 1.\n"
	    "Not cleaned (path-too-long): " + tooLong + "\n"}));
	EXPECT_EQ(ReadInFolder(folder / dir, name), kPage);
	const std::string copy = folder / dir + name.substr(0, 246) + ".tmp";
	EXPECT_NE(access(copy.c_str(), F_OK), 0) << "no copy is made";
}

// ---- Real pages --------------------------------------------------------------

// The order a walk must take, worked out here from the rule itself.
void ListPagesInWalkOrder(const fs::path& root, const fs::path& folder,
    std::vector<std::string>* pages)
{
	std::vector<std::string> files, folders;
	for (const auto& entry : fs::directory_iterator(folder)) {
		std::string name = entry.path().filename().string();
		if (entry.is_directory() && name[0] != '.' && name.rfind("_vti_", 0) != 0)
			folders.push_back(name);
		std::string lower = name;
		for (char& c : lower)
			c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
		bool html = lower.ends_with(".htm") || lower.ends_with(".html");
		if (entry.is_regular_file() && html)
			files.push_back(name);
	}
	std::sort(files.begin(), files.end());
	std::sort(folders.begin(), folders.end());
	for (const std::string& name : files)
		pages->push_back((folder / name).lexically_relative(root).generic_string());
	for (const std::string& name : folders)
		ListPagesInWalkOrder(root, folder / name, pages);
}

// Everything after the FILE line of each page's block, in order.
std::vector<std::string> JobBlocks(const std::string& output)
{
	std::vector<std::string> blocks;
	for (std::size_t at = output.find("FILE : "); at != std::string::npos;) {
		std::size_t end = output.find("\n\n\n", at);
		blocks.push_back(output.substr(at, end + 3 - at));
		at = output.find("FILE : ", end);
	}
	return blocks;
}

// The site walked as a folder and the same site page by page: the same
// reports in the same order, and the same bytes in every file afterwards.
TEST(FolderWalkCorpus, AWalkCleansWhatThePerFileRunCleansInTheSameOrder)
{
	const fs::path corpus = QUELLMARK_CORPUS_DIR;
	if (!fs::is_directory(corpus))
		GTEST_SKIP() << "skipped: no corpus at " << corpus;
	TempFolder walked, perFile;
	fs::copy(corpus, walked.Path() / "site", fs::copy_options::recursive);
	fs::copy(corpus, perFile.Path() / "site", fs::copy_options::recursive);
	std::vector<std::string> pages;
	ListPagesInWalkOrder(perFile.Path(), perFile.Path() / "site", &pages);
	ASSERT_GT(pages.size(), 50u);

	PipeRun byWalk = RunForScript(walked, {"site"});
	PipeRun byFile = RunForScript(perFile, pages);
	EXPECT_EQ(byWalk.ending.status, byFile.ending.status);
	std::vector<std::string> blocks = JobBlocks(byFile.output);
	// One block a page: --yes cleans each whole at once.
	ASSERT_EQ(byFile.output.find("To clean them with the whole-tag scan"), std::string::npos);
	ASSERT_EQ(blocks.size(), pages.size());
	EXPECT_EQ(JobBlocks(byWalk.output), blocks);
	// Both end with the same summary.
	std::size_t summary = byFile.output.find("Summary: " + std::to_string(pages.size()) + " pages: ");
	ASSERT_NE(summary, std::string::npos);
	EXPECT_EQ(byWalk.output.substr(byWalk.output.size() - (byFile.output.size() - summary)),
	    byFile.output.substr(summary));
	EXPECT_TRUE(walked.Contents() == perFile.Contents());
	EXPECT_TRUE(walked.Has("site/cwps98/yaw/new_page_3.bak"));
}

}  // namespace
