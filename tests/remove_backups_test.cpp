// --remove-backups as a maintainer meets it before an upload: a site
// cleaned with the offer declined holds backups made by the run, partial
// copies of pages in "Error -1", and files of the user's own that end in
// .bak or .tmp. Only the first two kinds go, and only where the page
// proves them; everything else stays byte for byte, with a line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/expected_texts.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tree_snapshot.h"

namespace fs = std::filesystem;

namespace {

const char kWordPage[] = "<p><span lang=EN-US style='a:b;\r\nc:d'>Hi</span></p>\r\n";
const char kOwnBackup[] = "the user's own notes\n";
const char kOwnTemporary[] = "<p>draft</p>\n";

PipeRun RunIn(const TempFolder& folder, const std::vector<std::string>& arguments,
    const std::string& keys = "")
{
	PipeRun run = RunWithInput(Launch{arguments, {{"LANG", "C"}}, folder.Path().string()}, keys);
	ExpectCleanExit(run);
	return run;
}

// A site after a run whose offer was declined: index.htm and index.html
// share index.bak (the second keeps index.html.bak); news.htm was edited
// since its cleaning; word.htm ended in "Error -1" and keeps word.tmp; the
// user keeps notes.bak, images/logo.bak and draft.tmp (beside draft.htm)
// of their own, and the editor a .bak in _vti_cnf.
void MakeCleanedSite(const TempFolder& folder)
{
	folder.Write("site/index.htm", kPage);
	folder.Write("site/index.html", kPage);
	folder.Write("site/news.htm", kPage);
	folder.Write("site/word.htm", kWordPage);
	folder.Write("site/draft.htm", "<p>draft</p>\n");
	PipeRun run = RunIn(folder, {"site"}, "yn");
	ASSERT_EQ(run.ending.status, 1) << run.output;
	ASSERT_TRUE(folder.Has("site/word.tmp")) << run.output;
	ASSERT_TRUE(folder.Has("site/index.html.bak")) << run.output;
	folder.Write("site/news.htm", "<p>edited since</p>\n");
	folder.Write("site/notes.bak", kOwnBackup);
	folder.Write("site/images/logo.bak", kOwnBackup);
	folder.Write("site/draft.tmp", kOwnTemporary);
	folder.Write("site/_vti_cnf/index.htm.bak", kOwnBackup);
}

const char kLeftLines[] =
    "site/draft.tmp: is left: it is not what cleaning site/draft.htm stops at (it may be another"
    " program's file, or a copy another run is writing).\n"
    "site/news.bak: is left: cleaned, it does not give site/news.htm as it is now (the page was"
    " changed since, or it is not that page's backup).\n"
    "site/notes.bak: is left: no page beside it has it as its backup.\n"
    "site/images/logo.bak: is left: no page beside it has it as its backup.\n";

TEST(RemoveBackups, CheckListsWhatWouldGoAndTouchesNothing)
{
	TempFolder folder;
	MakeCleanedSite(folder);
	Snapshot before = TakeSnapshot(folder.Path());
	PipeRun run = RunIn(folder, {"--check", "--remove-backups", "site"});
	EXPECT_EQ(run.output,
	    "site/draft.tmp: is left: it is not what cleaning site/draft.htm stops at (it may be"
	    " another program's file, or a copy another run is writing).\n"
	    "site/index.bak: would be removed (the original of site/index.htm)\n"
	    "site/index.html.bak: would be removed (the original of site/index.html)\n"
	    "site/news.bak: is left: cleaned, it does not give site/news.htm as it is now (the page"
	    " was changed since, or it is not that page's backup).\n"
	    "site/notes.bak: is left: no page beside it has it as its backup.\n"
	    "site/word.tmp: would be removed (the partial copy of site/word.htm)\n"
	    "site/images/logo.bak: is left: no page beside it has it as its backup.\n"
	    "Check: 7 backups and partial copies: 3 would be removed, 4 would be left.\n");
	EXPECT_EQ(run.ending.status, 1);
	ExpectSameTree(before, TakeSnapshot(folder.Path()));
}

TEST(RemoveBackups, RemovesOnlyOriginalsAndPartialCopiesAndSaysWhyForTheRest)
{
	TempFolder folder;
	MakeCleanedSite(folder);
	const std::string news = folder.Read("site/news.bak");
	PipeRun run = RunIn(folder, {"--yes", "--remove-backups", "site"});
	EXPECT_EQ(run.ending.status, 1) << run.output;
	EXPECT_NE(run.output.find(std::string(kEnglishDisclaimer) + ">Y\n\n"), std::string::npos);
	EXPECT_NE(run.output.find("site/word.tmp: removed (the partial copy of site/word.htm)\n"),
	    std::string::npos) << run.output;
	EXPECT_NE(run.output.find("Remove backups: 7 backups and partial copies: 3 removed, 4 left.\n\n\n"),
	    std::string::npos) << run.output;
	for (const char* gone : {"site/index.bak", "site/index.html.bak", "site/word.tmp"})
		EXPECT_FALSE(folder.Has(gone)) << gone;
	EXPECT_EQ(folder.Read("site/news.bak"), news);
	EXPECT_EQ(folder.Read("site/notes.bak"), kOwnBackup);
	EXPECT_EQ(folder.Read("site/images/logo.bak"), kOwnBackup);
	EXPECT_EQ(folder.Read("site/draft.tmp"), kOwnTemporary);
	EXPECT_EQ(folder.Read("site/_vti_cnf/index.htm.bak"), kOwnBackup);
	// The pages themselves are as the run left them.
	EXPECT_EQ(folder.Read("site/index.htm"), kCleaned);
	EXPECT_EQ(folder.Read("site/word.htm"), kWordPage);

	// Quiet, a second pass shows only what stays, and the total.
	PipeRun quiet = RunIn(folder, {"--yes", "--quiet", "--remove-backups", "site"});
	EXPECT_EQ(quiet.output, std::string(kLeftLines) +
	                            "Remove backups: 4 backups and partial copies: 0 removed, 4 left.\n\n\n");
	EXPECT_EQ(quiet.ending.status, 1);
}

// Where every backup is an original, nothing is left and the status is 0;
// a page named stands for the files of its names beside it.
TEST(RemoveBackups, ACleanSweepEndsWithStatusZeroForNamedPagesToo)
{
	TempFolder folder;
	folder.Write("a.htm", kPage);
	folder.Write("b.htm", kPage);
	RunIn(folder, {"--yes", "a.htm", "b.htm"});
	PipeRun run = RunIn(folder, {"--yes", "--remove-backups", "a.htm", "b.htm"});
	EXPECT_EQ(run.ending.status, 0) << run.output;
	EXPECT_FALSE(folder.Has("a.bak"));
	EXPECT_FALSE(folder.Has("b.bak"));
	EXPECT_EQ(folder.Read("a.htm"), kCleaned);
}

TEST(RemoveBackups, DeclinedRemovesNothingAndTheWrongCompanionsAreRefused)
{
	TempFolder folder;
	MakeCleanedSite(folder);
	Snapshot before = TakeSnapshot(folder.Path());
	PipeRun declined = RunIn(folder, {"--remove-backups", "site"}, "n");
	EXPECT_EQ(declined.ending.status, 0);
	ExpectSameTree(before, TakeSnapshot(folder.Path()));
	for (const char* other : {"--diff", "--restore", "--all"}) {
		PipeRun run = RunWithoutInput(Launch{{"--remove-backups", other, "site"}, {{"LANG", "C"}},
		    folder.Path().string()});
		EXPECT_TRUE(run.ending.exited);
		EXPECT_EQ(run.ending.status, 2) << other;
	}
	ExpectSameTree(before, TakeSnapshot(folder.Path()));
}

}  // namespace
