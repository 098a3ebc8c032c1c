// --check and --diff as a site's build script meets them: the line for
// each page that would change, the total, the exit status, a diff that
// patch -p0 applies to give what a run gives, and a tree that is byte for
// byte and time for time as it was. And --quiet: a scripted run that
// prints only what went wrong and the summary.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "filejob/system_line_ends.h"
#include "tests/support/expected_texts.h"
#include "tests/support/pages.h"
#include "tests/support/program_run.h"
#include "tests/support/strip_model.h"
#include "tests/support/tag_model.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tree_snapshot.h"

namespace fs = std::filesystem;

namespace {

// ---- What a run with --yes leaves, by the two models -------------------------

enum RunEnd { kUnchanged, kChanged, kUnended };

struct ExpectedRun {
	RunEnd end;
	int tags;           // what the run removes
	std::string bytes;  // the page afterwards
	bool wholeTags;     // the whole-tag scan gave it, the line scan did not do
};

// The line scan; where it ends in -1 or its copy still holds tags the
// whole-tag scan removes, the whole-tag scan of the page as it was. Line
// ends as a run without an option writes them.
ExpectedRun ModelRunWithYes(const std::string& page, bool all)
{
	LineEnds lineEnds = SystemLineEnds();
	if (!all) {
		ModelRun line = ModelStrip(page, lineEnds);
		if (line.result == 0) {
			std::string copy = line.removed > 0 ? line.bytes : page;
			TagModelRun rest = ModelStripTags(copy, lineEnds);
			if (rest.result != 0 || rest.removed == 0)
				return {line.removed > 0 ? kChanged : kUnchanged, line.removed, copy, false};
		}
	}
	TagModelRun whole = ModelStripTags(page, lineEnds);
	if (whole.result != 0)
		return {kUnended, 0, page, true};
	return {whole.removed > 0 ? kChanged : kUnchanged, whole.removed,
	    whole.removed > 0 ? whole.written : page, !all};
}

PipeRun RunIn(const fs::path& folder, const std::vector<std::string>& arguments)
{
	PipeRun run = RunWithoutInput(Launch{arguments, {{"LANG", "C"}}, folder.string()});
	ExpectCleanExit(run);
	return run;
}

// Applies a diff with patch -p0 in folder.
void Patch(const fs::path& folder, const std::string& diff)
{
	ASSERT_NE(FindTool("patch"), "") << "patch is needed to apply the diff";
	PipeRun run = RunWithInput(Launch{{"-p0", "-s", "--no-backup-if-mismatch"}, {}, folder.string(), "patch"}, diff);
	EXPECT_TRUE(run.ending.exited && run.ending.status == 0) << run.output;
}

std::string Total(int pages, int changed, int tags, int clean, int failed)
{
	std::ostringstream line;
	line << "Check: " << pages << " pages: " << changed << " would be cleaned (" << tags
	     << " language tags), " << clean << " have no language tag, " << failed
	     << " could not be cleaned.\n";
	return line.str();
}

// ---- One page at a time ----------------------------------------------------------

// As Word writes them: the tag wraps, lang comes after other attributes.
const std::string kWordPage =
    "<p class=MsoNormal><span lang=EN-US style='font-size:12.0pt;mso-fareast-font-family:\r\n"
    "\"MS Mincho\"'>Hello</span><span\r\nstyle='mso-x:\">\"' lang=JA>\x82\xb1\x82\xf1</span></p>\r\n";

struct PageCase {
	const char* name;
	std::string page;
	bool all;          // --all
	std::string line;  // after "site/page.htm: "; "" for none
	int tags;
	int status;
};

void PrintTo(const PageCase& value, std::ostream* out)
{
	*out << value.name;
}

class PreviewPage : public testing::TestWithParam<PageCase> {};

// --check says what the models say a run would do, --diff applied with
// patch gives what the run would leave, and neither touches the tree.
TEST_P(PreviewPage, SaysWhatARunWouldDoAndChangesNothing)
{
	const PageCase& c = GetParam();
	ExpectedRun expected = ModelRunWithYes(c.page, c.all);
	ASSERT_EQ(expected.tags, c.tags) << "the case does not say what the models say";
	TempFolder folder;
	folder.Write("site/page.htm", c.page);
	// A backup and a temporary file of an earlier run stay as they are too.
	folder.Write("site/page.bak", "old backup\r\n");
	Snapshot before = TakeSnapshot(folder.Path());

	std::vector<std::string> options = c.all ? std::vector<std::string>{"--all"} : std::vector<std::string>{};
	for (const char* mode : {"--check", "-c", "--diff"}) {
		SCOPED_TRACE(mode);
		std::vector<std::string> arguments = options;
		arguments.push_back(mode);
		arguments.push_back("site/page.htm");
		PipeRun run = RunIn(folder.Path(), arguments);
		EXPECT_EQ(run.ending.status, c.status);
		std::string line = c.line.empty() ? "" : "site/page.htm: " + c.line + "\n";
		int changed = expected.end == kChanged;
		std::string total = Total(1, changed, c.tags, expected.end == kUnchanged, expected.end == kUnended);
		if (std::string(mode) != "--diff") {
			EXPECT_EQ(run.output, line + total);
		} else {
			EXPECT_EQ(run.output.substr(0, line.size()), line);
			EXPECT_EQ(run.output.substr(run.output.size() - std::min(run.output.size(), total.size())), total);
			EXPECT_EQ(run.output.find("--- site/page.htm\n+++ site/page.htm\n@@ ") != std::string::npos,
			    changed != 0) << run.output;
			if (changed) {
				TempFolder copy;
				copy.Write("site/page.htm", c.page);
				Patch(copy.Path(), run.output);
				EXPECT_EQ(copy.Read("site/page.htm"), expected.bytes);
			}
		}
		ExpectSameTree(before, TakeSnapshot(folder.Path()));
	}
}

INSTANTIATE_TEST_SUITE_P(Pages, PreviewPage, testing::Values(
	PageCase{"no language tag", "<p>plain</p>\r\n<span class=x>kept</span>\r\n", false, "", 0, 0},
	PageCase{"tags the line scan removes",
	    "<p><span lang=en>a</span> <span lang=\"ja\">b</span></p>\r\n", false, "2 language tags", 2, 1},
	PageCase{"bare LFs: the copy has its line ends as a run writes them",
	    "a\n<span lang=x>b</span>\nc\n", false, "1 language tags", 1, 1},
	PageCase{"no last line end", "a\r\n<span lang=x>b</span>", false, "1 language tags", 1, 1},
	PageCase{"tags the line scan leaves",
	    "<span lang=en>a</span><span style=x lang=ja>b</span>\r\n", false,
	    "2 language tags (whole-tag scan: the line scan leaves 1)", 2, 1},
	PageCase{"tags only the whole-tag scan removes",
	    "<p><span\r\nlang=en>a</span></p>\r\n", false,
	    "1 language tags (whole-tag scan: the line scan leaves 1)", 1, 1},
	PageCase{"a page of several blocks, its copy counted as it is written",
	    LargePage(3 << 20) + "<p><span\r\nlang=en>b</span></p>\r\n", false,
	    "6379 language tags (whole-tag scan: the line scan leaves 1)", 6379, 1},
	PageCase{"a span tag longer than the whole-tag scan holds, which it reads again to keep",
	    "<p><span title='" + std::string(3 << 20, 'x') + "'>a</span><span\r\nlang=en>b</span></p>\r\n",
	    false, "1 language tags (whole-tag scan: the line scan leaves 1)", 1, 1},
	PageCase{"Error -1 that the whole-tag scan cleans", kWordPage, false,
	    "2 language tags (whole-tag scan: the line scan ends in \"Error -1\")", 2, 1},
	PageCase{"--all: the whole-tag scan alone",
	    "<span lang=en>a</span><span style=x lang=ja>b</span>\r\n", true, "2 language tags", 2, 1},
	PageCase{"a tag the line scan removes in a comment, which the whole-tag scan keeps",
	    "<!-- <span lang=en>x</span> -->\r\n", false, "1 language tags", 1, 1},
	PageCase{"a rest the whole-tag scan cannot read: the line scan's copy stands",
	    "<span lang=en>x</span><!-- never ends\r\n", false, "1 language tags", 1, 1},
	PageCase{"Error -1 in both scans", "<p>a</p>\r\n<span lang=en title='x", false,
	    "Error -1: a language tag or a quoted value in one does not end; the page would stay as it is.", 0, 1}));

// ---- Pages that cannot be read, folders, exit statuses ---------------------------

TEST(Preview, APageThatCannotBeReadIsReportedAndFailsTheCheck)
{
	TempFolder folder;
	folder.Write("site/clean.htm", "<p>plain</p>\r\n");
	fs::create_symlink("nowhere.htm", folder.Path() / "site/gone.htm");
	ASSERT_EQ(mkfifo((folder / "site/pipe.html").c_str(), 0600), 0);
	// A second name of the page at its backup name: cleaning would destroy it.
	folder.Write("site/twice.htm", "<span lang=en>a</span>\r\n");
	fs::create_hard_link(folder.Path() / "site/twice.htm", folder.Path() / "site/twice.bak");
	folder.Write("notes.txt", "not a page");
	Snapshot before = TakeSnapshot(folder.Path());
	PipeRun run = RunIn(folder.Path(), {"--check", "site/clean.htm", "site/gone.htm", "site/pipe.html",
	    "site/twice.htm", "notes.txt"});
	EXPECT_EQ(run.output,
	    "site/gone.htm: could not be read (No such file or directory).\n"
	    "site/pipe.html: not a regular file (a pipe, a device or a socket); a run leaves it alone.\n"
	    "site/twice.htm: the same file as its .tmp or .bak name, which cleaning would destroy; a run"
	    " leaves it alone.\n"
	    "notes.txt is not a HTML file. Skipping.\n" + Total(4, 0, 0, 1, 3));
	EXPECT_EQ(run.ending.status, 1);
	ExpectSameTree(before, TakeSnapshot(folder.Path()));
}

// A folder is walked as a run walks it; a site with nothing to clean
// passes with only the total.
TEST(Preview, WalksFoldersAsARunDoes)
{
	TempFolder folder;
	folder.Write("site/a.htm", "<span lang=en>a</span>\r\n");
	folder.Write("site/z.html", "plain\r\n");
	folder.Write("site/sub/b.HTM", kWordPage);
	folder.Write("site/sub/notes.txt", "<span lang=en>a</span>\r\n");
	folder.Write("site/.git/c.htm", "<span lang=en>a</span>\r\n");
	folder.Write("site/_vti_cnf/a.htm", "<span lang=en>a</span>\r\n");
	folder.Write("clean/page.htm", "plain\r\n");
	Snapshot before = TakeSnapshot(folder.Path());
	PipeRun run = RunIn(folder.Path(), {"--check", "site"});
	EXPECT_EQ(run.output,
	    "site/a.htm: 1 language tags\n"
	    "site/sub/b.HTM: 2 language tags (whole-tag scan: the line scan ends in \"Error -1\")\n" +
	        Total(3, 2, 3, 1, 0));
	EXPECT_EQ(run.ending.status, 1);
	PipeRun clean = RunIn(folder.Path(), {"--check", "clean/"});
	EXPECT_EQ(clean.output, Total(1, 0, 0, 1, 0));
	EXPECT_EQ(clean.ending.status, 0);
	PipeRun wrong = RunWithoutInput(Launch{{"--check", "--bogus", "clean/"}, {}, folder.Path().string()});
	EXPECT_TRUE(wrong.ending.exited);
	EXPECT_EQ(wrong.ending.status, 2);
	ExpectSameTree(before, TakeSnapshot(folder.Path()));
}

// The time of last access of a file or folder, in nanoseconds; set to an
// hour before its last change, so that a read sets it anew wherever the
// file system keeps such times at all (relatime among them).
long long AccessTime(const fs::path& path)
{
	struct stat info;
	return lstat(path.c_str(), &info) == 0 ? info.st_atim.tv_sec * 1000000000LL + info.st_atim.tv_nsec : -1;
}

void SetAccessTimeBeforeChange(const fs::path& path)
{
	struct stat info;
	ASSERT_EQ(lstat(path.c_str(), &info), 0);
	struct timespec times[2] = {{info.st_mtim.tv_sec - 3600, 0}, {0, UTIME_OMIT}};
	ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// A check and a diff read every page and folder of a walk, and a check of
// a restore every backup too, leaving their times of last access as they
// were; so does a page named through a link, the link's own time included.
TEST(Preview, ReadsLeaveTheTimesOfLastAccess)
{
	TempFolder folder;
	const std::vector<std::string> names = {"site", "site/a.htm", "site/sub", "site/sub/b.html",
	    "site/a.bak", "site/link.htm"};
	folder.Write("site/a.htm", "<span lang=en>a</span>\r\n");
	fs::create_symlink("a.htm", folder.Path() / "site/link.htm");
	folder.Write("site/a.bak", "<span lang=en>a</span>\r\n");
	folder.Write("site/sub/b.html", "<span lang=en\r\nstyle=x>b</span>\r\n");
	// Where a plain read sets no time, nothing here could fail.
	folder.Write("probe", "x");
	SetAccessTimeBeforeChange(folder.Path() / "probe");
	long long probed = AccessTime(folder.Path() / "probe");
	folder.Read("probe");
	if (AccessTime(folder.Path() / "probe") == probed)
		GTEST_SKIP() << "skipped: this file system sets no time of last access on a read";
	for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
	         {"--check", "site"}, {"--diff", "site"}, {"--check", "--restore", "site"},
	         {"--check", "site/link.htm"}, {"--diff", "site/link.htm"}}) {
		SCOPED_TRACE(arguments[0] + " " + arguments[1]);
		std::map<std::string, long long> before;
		for (const std::string& name : names) {
			SetAccessTimeBeforeChange(folder.Path() / name);
			before[name] = AccessTime(folder.Path() / name);
		}
		PipeRun run = RunIn(folder.Path(), arguments);
		EXPECT_EQ(run.ending.status, 1) << run.output;
		for (const std::string& name : names)
			EXPECT_EQ(AccessTime(folder.Path() / name), before[name]) << name;
	}
}

// Quiet, a check prints what could not be read and the total; a diff
// still prints its diffs, which are what it is asked for.
TEST(Preview, QuietLeavesOutTheLinesOfPagesThatWouldChange)
{
	TempFolder folder;
	folder.Write("site/a.htm", "<span lang=en>a</span>\r\n");
	fs::create_symlink("nowhere.htm", folder.Path() / "site/gone.htm");
	PipeRun check = RunIn(folder.Path(), {"-cq", "site/a.htm", "site/gone.htm"});
	EXPECT_EQ(check.output, "site/gone.htm: could not be read (No such file or directory).\n" + Total(2, 1, 1, 0, 1));
	PipeRun diff = RunIn(folder.Path(), {"--diff", "--quiet", "site/a.htm"});
	EXPECT_EQ(diff.output, "--- site/a.htm\n+++ site/a.htm\n@@ -1 +1 @@\n-<span lang=en>a</span>\r\n+a\r\n" + Total(1, 1, 1, 0, 0));
}

// A page reached again, named twice or through a link, is one the run
// finds clean by then: the check counts it as the run does.
TEST(Preview, APageReachedTwiceIsCountedAsTheRunCountsIt)
{
	TempFolder folder;
	folder.Write("a.htm", "<span lang=en>a</span>\r\n");
	folder.Write("b.htm", "no tag\r\n");
	fs::create_symlink("a.htm", folder.Path() / "link.htm");
	const std::vector<std::string> pages = {"a.htm", "./a.htm", "link.htm", "b.htm"};
	std::vector<std::string> arguments = {"--check"};
	arguments.insert(arguments.end(), pages.begin(), pages.end());
	PipeRun check = RunIn(folder.Path(), arguments);
	EXPECT_EQ(check.output, "a.htm: 1 language tags\n" + Total(4, 1, 1, 3, 0));
	arguments[0] = "--yes";
	PipeRun run = RunIn(folder.Path(), arguments);
	EXPECT_NE(run.output.find("Summary: 4 pages: 1 cleaned, 3 had no language tag, 0 not cleaned.\n"),
	    std::string::npos) << run.output;
}

// A page whose name holds line ends and the lines of a diff of another
// file: the check's line and the diff's header name it on one line each,
// so patch -p0 cleans that page and makes no file of the namer's; named
// and walked, --check, --diff and --check --restore alike.
TEST(Preview, ANameCannotForgeALineOrAHunk)
{
	const std::string name = "a\n--- inj.txt\n+++ inj.txt\n@@ -0,0 +1 @@\n+the namer's content\n.htm";
	const std::string escaped = "a\\x0A--- inj.txt\\x0A+++ inj.txt\\x0A@@ -0,0 +1 @@\\x0A+the namer's"
	                            " content\\x0A.htm";
	for (bool walk : {false, true}) {
		SCOPED_TRACE(walk ? "walked" : "named");
		TempFolder folder;
		TempFolder patched;
		for (const TempFolder* copy : {&folder, &patched})
			copy->Write("site/" + name, "<span lang=en>a</span>\r\n");
		const std::string target = walk ? "site" : "site/" + name;
		PipeRun check = RunIn(folder.Path(), {"--check", target});
		EXPECT_EQ(check.output, "site/" + escaped + ": 1 language tags\n" + Total(1, 1, 1, 0, 0));
		PipeRun diff = RunIn(folder.Path(), {"--diff", target});
		Patch(patched.Path(), diff.output);
		EXPECT_FALSE(patched.Has("inj.txt")) << diff.output;
		EXPECT_EQ(patched.Read("site/" + name), "a\r\n") << diff.output;
		RunIn(folder.Path(), {"--yes", target});
		PipeRun restore = RunIn(folder.Path(), {"--check", "--restore", target});
		EXPECT_TRUE(restore.output.starts_with("site/" + escaped + ": would be restored from site/" +
		    escaped.substr(0, escaped.size() - 4) + ".bak\n")) << restore.output;
	}
}

// ---- The corpus -------------------------------------------------------------------

std::vector<std::string> CorpusPages(const fs::path& root)
{
	std::vector<std::string> pages;
	for (const fs::directory_entry& item : fs::recursive_directory_iterator(root)) {
		std::string name = item.path().filename().string();
		std::string lower = name;
		for (char& ch : lower)
			ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
		if (item.is_regular_file() && (lower.ends_with(".htm") || lower.ends_with(".html")))
			pages.push_back(fs::relative(item.path(), root).string());
	}
	return pages;
}

// The diff of the whole corpus site, applied with patch -p0 to a copy,
// gives exactly the pages a run gives: a run with --yes, and on the pages
// that need the whole-tag scan (by the models) the original cleaned again
// with --all, as the run's own offer would clean it.
TEST(PreviewCorpus, TheDiffAppliedGivesWhatARunGives)
{
	const fs::path corpus = QUELLMARK_CORPUS_DIR;
	if (!fs::is_directory(corpus))
		GTEST_SKIP() << "no corpus at " << corpus;
	TempFolder previewed;
	TempFolder patched;
	TempFolder cleaned;
	for (const TempFolder* copy : {&previewed, &patched, &cleaned})
		fs::copy(corpus, copy->Path() / "site", fs::copy_options::recursive);
	Snapshot before = TakeSnapshot(previewed.Path());
	PipeRun diff = RunIn(previewed.Path(), {"--diff", "site"});
	EXPECT_EQ(diff.ending.status, 1);
	ExpectSameTree(before, TakeSnapshot(previewed.Path()));
	Patch(patched.Path(), diff.output);

	RunIn(cleaned.Path(), {"--yes", "site"});
	std::vector<std::string> pages = CorpusPages(corpus);
	int whole = 0;
	for (const std::string& page : pages) {
		std::string original = ReadWholeFile(corpus / page);
		if (!ModelRunWithYes(original, false).wholeTags)
			continue;
		++whole;
		cleaned.Write("site/" + page, original);
		RunIn(cleaned.Path(), {"--yes", "--all", "site/" + page});
	}
	EXPECT_GT(whole, 0) << "the corpus should hold pages that need the whole-tag scan";
	for (const std::string& page : pages)
		EXPECT_EQ(patched.Read("site/" + page), cleaned.Read("site/" + page)) << page;
	EXPECT_EQ(CorpusPages(patched.Path() / "site"), pages) << "patch made or lost pages";
}

// ---- Quiet runs --------------------------------------------------------------------

// Only the page that went wrong, and the summary: no disclaimer, no line
// for the pages cleaned or without tags, and no offer for the pages the
// whole-tag scan then cleans (one the line scan stops at, one it leaves
// tags in).
TEST(QuietRun, WithYesPrintsOnlyWhatWentWrongAndTheSummary)
{
	TempFolder folder;
	folder.Write("a.htm", kPage);
	folder.Write("b.htm", "plain\r\n");
	fs::create_symlink("nowhere.htm", folder.Path() / "gone.htm");
	folder.Write("wrapped.htm", "<span lang=en\r\nstyle=x>a</span>\r\n");
	folder.Write("left.htm", "<span lang=en>a</span><span\r\nlang=ja>b</span>\r\n");
	PipeRun run = RunIn(folder.Path(),
	    {"--yes", "--quiet", "a.htm", "b.htm", "gone.htm", "wrapped.htm", "left.htm"});
	EXPECT_EQ(run.output, Job("gone.htm", "Could not open file.\nNo such file or directory.") +
	    "Summary: 5 pages: 3 cleaned, 1 had no language tag, 1 not cleaned.\nLanguage tags removed: 4.\n"
	    "Not cleaned (open-failed): gone.htm\n\n\n");
	EXPECT_EQ(run.ending.status, 1);
	EXPECT_EQ(folder.Read("a.htm"), kCleaned);
	EXPECT_EQ(folder.Read("a.bak"), kPage);
	EXPECT_EQ(folder.Read("wrapped.htm"), "a\r\n");
	EXPECT_EQ(folder.Read("left.htm"), "ab\r\n");
}

// A page that was cleaned but says more than that (here its backup's
// other name) is shown whole; a run where all went well prints nothing.
TEST(QuietRun, ShowsTheReportOfAPageThatSaysMore)
{
	TempFolder folder;
	folder.Write("index.htm", kPage);
	folder.Write("index.html", kPage);
	PipeRun run = RunIn(folder.Path(), {"-yq", "index.htm", "index.html"});
	EXPECT_EQ(run.output, Job("index.html", "1 tags have been removed.\nindex.bak holds the backup of"
	    " another page made in this run; the previous content of this page is index.html.bak") +
	    "Summary: 2 pages: 2 cleaned, 0 had no language tag, 0 not cleaned.\nLanguage tags removed: 2.\n\n\n");
	EXPECT_EQ(run.ending.status, 0);
	folder.Write("c.htm", kPage);
	PipeRun one = RunIn(folder.Path(), {"-yq", "c.htm"});
	EXPECT_EQ(one.output, "");
	EXPECT_EQ(one.ending.status, 0);
}

// Without --yes the disclaimer still asks, and the closing prompt waits.
TEST(QuietRun, WithoutYesStillAsks)
{
	TempFolder folder;
	folder.Write("a.htm", kPage);
	PipeRun run = RunWithInput(Launch{{"--quiet", "a.htm"}, {{"LANG", "C"}}, folder.Path().string()}, "yx");
	ExpectCleanExit(run);
	EXPECT_EQ(run.output, std::string(kEnglishDisclaimer) + ">Y\n\n" + kEnglishClosing);
	EXPECT_EQ(folder.Read("a.htm"), kCleaned);
	PipeRun declined = RunWithInput(Launch{{"-q", "a.htm"}, {{"LANG", "C"}}, folder.Path().string()}, "n");
	EXPECT_EQ(declined.output, std::string(kEnglishDisclaimer) + ">N\n\n");
}


// ---- Pages saved as UTF-16 ----------------------------------------------------

// A language span as UTF-16 in either byte order, its mark first: every
// ASCII byte has a zero beside it, so no scan of code-page bytes sees it.
std::string Utf16Page(bool bigEndian)
{
	const std::string text = "<p><span lang=\"ja\">a</span></p>\r\n";
	std::string page = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
	for (char c : text)
		page += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
	return page;
}

struct Utf16Case {
	const char* name;
	bool bigEndian;
};

class Utf16 : public testing::TestWithParam<Utf16Case> {};

// The run says the page was not cleaned and why, the summary gives its own
// word, and the status tells a script; the page stays byte for byte, with
// nothing made beside it. The check counts it as not cleanable alike.
TEST_P(Utf16, APageIsNamedAsNotCleanedByARunAndByACheck)
{
	const std::string page = Utf16Page(GetParam().bigEndian);
	TempFolder folder;
	folder.Write("site/word.htm", page);
	folder.Write("site/good.htm", kPage);
	PipeRun check = RunIn(folder.Path(), {"--check", "site"});
	EXPECT_EQ(check.output, "site/good.htm: 1 language tags\n"
	                        "site/word.htm: saved as UTF-16 (it begins with a byte-order mark); a run"
	                        " leaves it as it is, not cleaned.\n"
	                        "Check: 2 pages: 1 would be cleaned (1 language tags), 0 have no language tag,"
	                        " 1 could not be cleaned.\n");
	EXPECT_EQ(check.ending.status, 1);

	PipeRun run = RunIn(folder.Path(), {"--yes", "site"});
	EXPECT_NE(run.output.find(Job("site/word.htm", "The page is saved as UTF-16 (it begins with a"
	              " byte-order mark) and was not cleaned; saved in the system's code page, it can be.")),
	    std::string::npos) << run.output;
	EXPECT_NE(run.output.find("Summary: 2 pages: 1 cleaned, 0 had no language tag, 1 not cleaned.\n"
	                          "Language tags removed: 1.\nNot cleaned (utf-16): site/word.htm\n"),
	    std::string::npos) << run.output;
	EXPECT_EQ(run.ending.status, 1);
	EXPECT_EQ(folder.Read("site/word.htm"), page);
	EXPECT_FALSE(folder.Has("site/word.tmp"));
	EXPECT_FALSE(folder.Has("site/word.bak"));
	EXPECT_EQ(folder.Read("site/good.htm"), kCleaned);
}

// Only the mark makes a page UTF-16: a code-page page whose first bytes
// are high (Shift-JIS text, a lone FF) is cleaned as any other.
TEST(Utf16Mark, HighFirstBytesWithoutItAreCleaned)
{
	for (const std::string start : {"\xFF\x41", "\xFE\x41", "\x83\x79", "\xFF"}) {
		TempFolder folder;
		folder.Write("p.htm", start + kPage);
		PipeRun run = RunIn(folder.Path(), {"--yes", "p.htm"});
		EXPECT_EQ(folder.Read("p.htm"), start + kCleaned) << run.output;
	}
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, Utf16,
    testing::Values(Utf16Case{"LittleEndian", false}, Utf16Case{"BigEndian", true}),
    [](const testing::TestParamInfo<Utf16Case>& info) { return std::string(info.param.name); });

}  // namespace
