// --restore as a user undoing a run meets it: after a --yes run on a copy
// of a real site every page is back byte for byte with its own mode (the
// .htm/.html pair each its own), a page whose backup does not give it is
// listed and left as it is, and --check --restore writes nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tree_snapshot.h"

namespace fs = std::filesystem;

namespace {

PipeRun RunIn(const fs::path& folder, const std::vector<std::string>& arguments)
{
	PipeRun run = RunWithoutInput(Launch{arguments, {{"LANG", "C"}}, folder.string()});
	ExpectCleanExit(run);
	return run;
}

// What a run printed after the disclaimer's answer.
std::string AfterAnswer(const std::string& output)
{
	std::size_t at = output.find(">Y\n\n");
	EXPECT_NE(at, std::string::npos) << "no disclaimer answered in:\n" << output;
	return at == std::string::npos ? output : output.substr(at + 4);
}

std::string Total(int pages, int restored, int none, int left)
{
	std::ostringstream line;
	line << "Restore: " << pages << " pages: " << restored << " restored, " << none
	     << " had no backup, " << left << " left as they are.\n";
	return line.str();
}

unsigned ModeOf(const fs::path& path)
{
	struct stat info;
	EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
	return info.st_mode & 07777;
}

void SetMode(const fs::path& path, unsigned mode)
{
	ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

std::vector<std::string> PagesBelow(const fs::path& root)
{
	std::vector<std::string> pages;
	for (const fs::directory_entry& item : fs::recursive_directory_iterator(root)) {
		std::string lower = item.path().filename().string();
		for (char& ch : lower)
			ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
		if (item.is_regular_file() && (lower.ends_with(".htm") || lower.ends_with(".html")))
			pages.push_back(fs::relative(item.path(), root).string());
	}
	return pages;
}

// ---- The corpus site ------------------------------------------------------------

// Every corpus page, an index.html of other content beside one site's
// index.htm, and modes that differ from page to page: a run cleans them,
// a check of the restore writes nothing, and the restore gives each page
// back as it was, its backup gone.
TEST(RestoreCorpus, GivesBackEveryPageAsItWasBeforeARun)
{
	const fs::path corpus = QUELLMARK_CORPUS_DIR;
	if (!fs::is_directory(corpus))
		GTEST_SKIP() << "no corpus at " << corpus;
	TempFolder folder;
	const fs::path site = folder.Path() / "site";
	fs::copy(corpus, site, fs::copy_options::recursive);
	fs::remove(site / "MANIFEST.tsv");
	fs::remove(site / "README.md");
	ASSERT_TRUE(fs::exists(site / "sakuronu/index.htm"));
	ASSERT_FALSE(fs::exists(site / "sakuronu/index.html"));
	fs::copy_file(site / "cwps98/yaw/new_page_12.htm", site / "sakuronu/index.html");

	std::map<std::string, std::string> originals;
	std::map<std::string, unsigned> modes;
	unsigned mode = 0600;
	for (const std::string& page : PagesBelow(site)) {
		originals[page] = ReadWholeFile(site / page);
		SetMode(site / page, mode);
		modes[page] = mode;
		mode = mode == 0600 ? 0640 : mode == 0640 ? 0644 : 0600;
	}
	ASSERT_NE(originals["sakuronu/index.htm"], originals["sakuronu/index.html"]);

	PipeRun cleaning = RunIn(folder.Path(), {"--yes", "--quiet", "site"});
	// The only page not cleaned is one saved as UTF-16, which is named.
	bool utf16 = cleaning.output.find("Not cleaned (utf-16): ") != std::string::npos;
	EXPECT_EQ(cleaning.ending.status, utf16 ? 1 : 0) << cleaning.output;
	EXPECT_EQ(cleaning.output.find("Not cleaned ("), cleaning.output.find("Not cleaned (utf-16): "))
	    << cleaning.output;
	int changed = 0;
	for (const auto& [page, bytes] : originals)
		changed += ReadWholeFile(site / page) != bytes;
	ASSERT_GT(changed, 0) << "the run should clean some corpus pages";
	ASSERT_NE(ReadWholeFile(site / "sakuronu/index.html"), originals["sakuronu/index.html"]);
	ASSERT_TRUE(fs::exists(site / "sakuronu/index.html.bak"));
	int pages = static_cast<int>(originals.size());
	std::string total = Total(pages, changed, pages - changed, 0);

	Snapshot cleaned = TakeSnapshot(folder.Path());
	PipeRun check = RunIn(folder.Path(), {"--check", "--restore", "site"});
	EXPECT_EQ(check.ending.status, 0) << check.output;
	ExpectSameTree(cleaned, TakeSnapshot(folder.Path()));
	std::string checkTotal = "Check: " + std::to_string(pages) + " pages: " + std::to_string(changed) +
	    " would be restored, " + std::to_string(pages - changed) +
	    " have no backup, 0 would be left as they are.\n";
	EXPECT_TRUE(check.output.ends_with(checkTotal)) << check.output;
	EXPECT_NE(check.output.find("site/sakuronu/index.html: would be restored from"
	                            " site/sakuronu/index.html.bak\n"), std::string::npos);

	PipeRun restore = RunIn(folder.Path(), {"--yes", "--restore", "site"});
	EXPECT_EQ(restore.ending.status, 0) << restore.output;
	EXPECT_TRUE(restore.output.ends_with(total + "\n\n")) << restore.output;
	EXPECT_NE(restore.output.find("site/sakuronu/index.htm: restored from site/sakuronu/index.bak\n"),
	    std::string::npos) << restore.output;
	for (const auto& [page, bytes] : originals) {
		SCOPED_TRACE(page);
		EXPECT_TRUE(ReadWholeFile(site / page) == bytes) << "not given back byte for byte";
		EXPECT_EQ(ModeOf(site / page), modes[page]);
	}
	for (const fs::directory_entry& item : fs::recursive_directory_iterator(site))
		EXPECT_NE(item.path().extension(), ".bak") << item.path() << " is left behind";
}

// ---- Pages a restore leaves as they are -------------------------------------------

struct LeftCase {
	const char* name;
	std::map<std::string, std::string> files;  // below site/
	std::vector<std::string> named;            // below site/; none: the folder
	std::string lines;                         // after the answer, before the total
	std::string total;
	int status;
};

void PrintTo(const LeftCase& value, std::ostream* out)
{
	*out << value.name;
}

class RestoreLeavesAlone : public testing::TestWithParam<LeftCase> {};

const char* const kNotOriginal =
    ", cleaned, does not give the page as it is now (the page was changed since, or the backup"
    " is another page's).\n";

// Each such page and every backup beside it stay byte for byte and time
// for time as they were.
TEST_P(RestoreLeavesAlone, ListsThePageAndTouchesNothing)
{
	const LeftCase& c = GetParam();
	TempFolder folder;
	for (const auto& [name, bytes] : c.files)
		folder.Write("site/" + name, bytes);
	std::vector<std::string> arguments = {"--yes", "--restore"};
	for (const std::string& name : c.named)
		arguments.push_back("site/" + name);
	if (c.named.empty())
		arguments.push_back("site");
	Snapshot before = TakeSnapshot(folder.Path());
	PipeRun run = RunIn(folder.Path(), arguments);
	EXPECT_EQ(run.ending.status, c.status);
	EXPECT_EQ(AfterAnswer(run.output), c.lines + c.total + "\n\n");
	ExpectSameTree(before, TakeSnapshot(folder.Path()));
}

INSTANTIATE_TEST_SUITE_P(Cases, RestoreLeavesAlone, testing::Values(
	LeftCase{"a page edited after the run",
	    {{"a.htm", "<p>a</p>\r\n<p>added by hand</p>\r\n"}, {"a.bak", "<p><span lang=en>a</span></p>\r\n"}},
	    {}, std::string("site/a.htm: is left as it is: its backup site/a.bak") + kNotOriginal,
	    Total(1, 0, 0, 1) + "Left as it is (not-original): site/a.htm\n", 1},
	LeftCase{"the backup of the .htm namesake, and none of its own",
	    {{"index.htm", "<p>a</p>\r\n"}, {"index.html", "<p>b</p>\r\n"},
	     {"index.bak", "<p><span lang=en>a</span></p>\r\n"}},
	    {"index.html"}, std::string("site/index.html: is left as it is: its backup site/index.bak") +
	        kNotOriginal,
	    Total(1, 0, 0, 1) + "Left as it is (not-original): site/index.html\n", 1},
	LeftCase{"a backup the page never came from, beside a page never cleaned",
	    {{"b.html", "<span lang=en>kept</span>\r\n"}, {"b.bak", "<p>other</p>\r\n"}}, {},
	    std::string("site/b.html: is left as it is: its backup site/b.bak") + kNotOriginal,
	    Total(1, 0, 0, 1) + "Left as it is (not-original): site/b.html\n", 1},
	LeftCase{"pages without a backup are only counted",
	    {{"c.htm", "<p>c</p>\r\n"}, {"d.html", "<span lang=en>d</span>\r\n"}, {"note.txt", "x\r\n"}},
	    {}, "", Total(2, 0, 2, 0), 0},
	// Its name with ".bak" added is longer than any name can be.
	LeftCase{"a page never cleaned, its name as long as a name can be",
	    {{std::string(251, 'x') + ".htm", "<p>long</p>\r\n"}}, {}, "", Total(1, 0, 1, 0), 0},
	LeftCase{"a backup whose page is gone, beside a page without one",
	    {{"gone.bak", "<p><span lang=en>x</span></p>\r\n"}, {"c.htm", "<p>c</p>\r\n"}}, {},
	    "site/gone.bak: its page is gone; the backup is left as it is.\n", Total(1, 0, 1, 0), 0},
	LeftCase{"a name that is no page is passed over",
	    {{"e.txt", "<span lang=en>e</span>\r\n"}, {"e.bak", "x\r\n"}}, {"e.txt"},
	    "site/e.txt is not a HTML file. Skipping.\n", Total(0, 0, 0, 0), 0}));

// A page restored from its backup ends the run at 0 beside pages left
// as they are, which alone make it 1.
TEST(Restore, APageLeftAsItIsFailsTheRunWhileOthersAreRestored)
{
	TempFolder folder;
	folder.Write("site/good.htm", "<p><span lang=en>a</span></p>\r\n");
	folder.Write("site/edited.htm", "<p><span lang=en>b</span></p>\r\n");
	RunIn(folder.Path(), {"--yes", "--quiet", "site"});
	folder.Write("site/edited.htm", "<p>b, and more</p>\r\n");
	PipeRun run = RunIn(folder.Path(), {"--yes", "--restore", "site"});
	EXPECT_EQ(run.ending.status, 1);
	EXPECT_EQ(AfterAnswer(run.output),
	    std::string("site/edited.htm: is left as it is: its backup site/edited.bak") + kNotOriginal +
	    "site/good.htm: restored from site/good.bak\n" + Total(2, 1, 0, 1) +
	    "Left as it is (not-original): site/edited.htm\n\n\n");
	EXPECT_EQ(folder.Read("site/good.htm"), "<p><span lang=en>a</span></p>\r\n");
	EXPECT_FALSE(folder.Has("site/good.bak"));
	EXPECT_EQ(folder.Read("site/edited.htm"), "<p>b, and more</p>\r\n");
	EXPECT_EQ(folder.Read("site/edited.bak"), "<p><span lang=en>b</span></p>\r\n");
}

// A backup name that is a second name of the page itself holds no
// original: nothing is renamed, and the page is listed.
TEST(Restore, ABackupThatIsThePageItselfIsNoOriginal)
{
	TempFolder folder;
	folder.Write("site/a.htm", "<p>a</p>\r\n");
	fs::create_hard_link(folder.Path() / "site/a.htm", folder.Path() / "site/a.bak");
	Snapshot before = TakeSnapshot(folder.Path());
	PipeRun run = RunIn(folder.Path(), {"--yes", "--quiet", "--restore", "site"});
	EXPECT_EQ(run.ending.status, 1);
	EXPECT_EQ(run.output, "site/a.htm: is left as it is: it is the same file as its .tmp or .bak"
	                      " name.\n" + Total(1, 0, 0, 1) + "Left as it is (same-file): site/a.htm\n\n\n");
	ExpectSameTree(before, TakeSnapshot(folder.Path()));
}

// A backup name that is a symbolic link, to a file whose cleaning gives
// the page, holds no original: renamed onto the page it would make the
// page a link. Walked or named, the line says why, and nothing changes.
TEST(Restore, ABackupThatIsALinkIsNoOriginal)
{
	for (bool walk : {true, false}) {
		SCOPED_TRACE(walk ? "walked" : "named");
		TempFolder folder;
		folder.Write("site/a.htm", "<p>a</p>\r\n");
		folder.Write("other/original.htm", "<p><span lang=en>a</span></p>\r\n");
		fs::create_symlink("../other/original.htm", folder.Path() / "site/a.bak");
		Snapshot before = TakeSnapshot(folder.Path());
		PipeRun run = RunIn(folder.Path(), {"--yes", "--quiet", "--restore", walk ? "site" : "site/a.htm"});
		EXPECT_EQ(run.ending.status, 1);
		EXPECT_EQ(run.output, "site/a.htm: is left as it is: its backup site/a.bak is not taken for its"
		                      " original: it is a symbolic link.\n" + Total(1, 0, 0, 1) +
		                      "Left as it is (not-original): site/a.htm\n\n\n");
		ExpectSameTree(before, TakeSnapshot(folder.Path()));
	}
}

// ---- Which backup ------------------------------------------------------------------

// Two namesakes with the same original bytes but modes of their own:
// cleaned in the order .html then .htm, the .html page's backup is
// index.bak and the .htm page's index.htm.bak. Restored in the other
// order, each must take its own, not the first that gives its bytes.
TEST(Restore, EachOfAPairGetsItsOwnBackupWhateverTheOrder)
{
	TempFolder folder;
	const std::string page = "<p><span lang=en>same</span></p>\r\n";
	folder.Write("site/index.htm", page);
	folder.Write("site/index.html", page);
	SetMode(folder.Path() / "site/index.htm", 0600);
	SetMode(folder.Path() / "site/index.html", 0644);
	PipeRun cleaning = RunIn(folder.Path(), {"--yes", "--quiet", "site/index.html", "site/index.htm"});
	ASSERT_EQ(cleaning.ending.status, 0) << cleaning.output;
	ASSERT_TRUE(folder.Has("site/index.bak"));
	ASSERT_TRUE(folder.Has("site/index.htm.bak"));

	PipeRun run = RunIn(folder.Path(), {"--yes", "--restore", "site/index.htm", "site/index.html"});
	EXPECT_EQ(run.ending.status, 0);
	EXPECT_EQ(AfterAnswer(run.output),
	    "site/index.htm: restored from site/index.htm.bak\n"
	    "site/index.html: restored from site/index.bak\n" + Total(2, 2, 0, 0) + "\n\n");
	EXPECT_EQ(folder.Read("site/index.htm"), page);
	EXPECT_EQ(folder.Read("site/index.html"), page);
	EXPECT_EQ(ModeOf(folder.Path() / "site/index.htm"), 0600u);
	EXPECT_EQ(ModeOf(folder.Path() / "site/index.html"), 0644u);
}

// Names whose backup name is made in other ways: an extension in
// capitals, a dot the lead-byte rule hides (the backup is the page's name
// with ".bak" added, the two backup names one), a dot in the folder's name.
class RestoreName : public testing::TestWithParam<const char*> {};

TEST_P(RestoreName, FindsTheBackupARunMadeForIt)
{
	const std::string name = GetParam();
	const std::string page = "<p><span lang=en>a</span>\x82\xa0</p>\r\n";
	TempFolder folder;
	folder.Write("site/" + name, page);
	RunIn(folder.Path(), {"--yes", "--quiet", "site"});
	ASSERT_NE(folder.Read("site/" + name), page);
	PipeRun run = RunIn(folder.Path(), {"--yes", "--quiet", "--restore", "site"});
	EXPECT_EQ(run.ending.status, 0);
	EXPECT_EQ(run.output, Total(1, 1, 0, 0) + "\n\n");
	std::map<std::string, std::string> files;
	for (const auto& [file, bytes] : folder.Contents()) {
		if (!file.ends_with("/"))
			files[file] = bytes;
	}
	EXPECT_EQ(files, (std::map<std::string, std::string>{{"site/" + name, page}}));
}

INSTANTIATE_TEST_SUITE_P(Names, RestoreName,
    testing::Values("PAGE.HTM", "\xb1.htm", "with space.html", "a.b/\xb1.html"));

// A page the whole-tag scan cleaned, from the offer or --all, is given
// back as well: its backup gives it under that scan.
TEST(Restore, GivesBackPagesEitherScanCleaned)
{
	TempFolder folder;
	const std::string wrapped = "<p><span\r\nlang=en>a</span></p>\r\n";
	const std::string later = "<span style=x lang=ja>b</span><span lang=en>c</span>\r\n";
	folder.Write("site/wrapped.htm", wrapped);
	folder.Write("site/later.htm", later);
	RunIn(folder.Path(), {"--yes", "--quiet", "site"});
	ASSERT_NE(folder.Read("site/wrapped.htm"), wrapped);
	ASSERT_NE(folder.Read("site/later.htm"), later);
	PipeRun run = RunIn(folder.Path(), {"--yes", "--quiet", "--restore", "site"});
	EXPECT_EQ(run.ending.status, 0);
	EXPECT_EQ(run.output, Total(2, 2, 0, 0) + "\n\n");
	EXPECT_EQ(folder.Read("site/wrapped.htm"), wrapped);
	EXPECT_EQ(folder.Read("site/later.htm"), later);
}

// ---- The questions ---------------------------------------------------------------

TEST(Restore, AsksTheDisclaimerAndAnNChangesNothing)
{
	TempFolder folder;
	folder.Write("site/a.htm", "<p>a</p>\r\n");
	folder.Write("site/a.bak", "<p><span lang=en>a</span></p>\r\n");
	Snapshot before = TakeSnapshot(folder.Path());
	PipeRun run = RunWithInput(Launch{{"--restore", "site"}, {{"LANG", "C"}}, folder.Path().string()}, "n");
	ExpectCleanExit(run);
	EXPECT_EQ(run.ending.status, 0);
	EXPECT_TRUE(run.output.ends_with(">N\n\n")) << run.output;
	ExpectSameTree(before, TakeSnapshot(folder.Path()));

	run = RunWithInput(Launch{{"--restore", "site"}, {{"LANG", "C"}}, folder.Path().string()}, "y ");
	ExpectCleanExit(run);
	EXPECT_EQ(run.ending.status, 0);
	EXPECT_NE(run.output.find("site/a.htm: restored from site/a.bak\n"), std::string::npos) << run.output;
	EXPECT_TRUE(run.output.ends_with("PRESS KEY TO CLOSE THE WINDOW.\n")) << run.output;
	EXPECT_EQ(folder.Read("site/a.htm"), "<p><span lang=en>a</span></p>\r\n");
}

TEST(Restore, TakesNoDiff)
{
	TempFolder folder;
	folder.Write("site/a.htm", "<p>a</p>\r\n");
	folder.Write("site/a.bak", "<p><span lang=en>a</span></p>\r\n");
	Snapshot before = TakeSnapshot(folder.Path());
	PipeRun run = RunWithoutInput(Launch{{"--diff", "--restore", "site"}, {{"LANG", "C"}},
	    folder.Path().string()});
	EXPECT_TRUE(run.ending.exited && run.ending.status == 2) << run.output;
	EXPECT_EQ(run.output, "quellmark: --diff cannot be used with --restore (see quellmark --help)\n");
	ExpectSameTree(before, TakeSnapshot(folder.Path()));
}

}  // namespace

// ---- A cleaning cut off between its two renames -------------------------------------

// Where the names cannot swap (Windows, some file systems), a cleaning cut
// off between its two renames leaves the page's previous content at the
// backup name and its cleaned copy at the temporary name, and no page. A
// run names the pair; a restore puts the page back, a check of it writes
// nothing. A backup the copy was not made from is not taken for one.
TEST(CutOffPair, IsNamedByARunAndPutBackByARestore)
{
	const std::string original = "<p><span lang=en>a</span></p>\r\n";
	const std::string copy = "<p>a</p>\r\n";
	const std::string pair = "A cleaning of this page was cut off between its two renames: the page"
	    " as it was is site/a.bak, its cleaned copy site/a.tmp; --restore puts the page back.\n";
	const struct {
		const char* what;
		std::string backup;
		std::vector<std::string> arguments;
		std::string lines;
		int status;
		bool restored;
	} cases[] = {
		{"a run", original, {"--yes", "site/a.htm"}, "FILE : site/a.htm\nCould not open file.\nNo such"
		    " file or directory.\n" + pair, 1, false},
		{"a check of the restore", original, {"--check", "--restore", "site/a.htm"},
		    pair + "site/a.htm: would be restored from site/a.bak\n", 0, false},
		{"a restore", original, {"--yes", "--restore", "site/a.htm"},
		    pair + "site/a.htm: restored from site/a.bak\n", 0, true},
		{"a restore beside another page's backup", "<p>other</p>\r\n", {"--yes", "--restore", "site/a.htm"},
		    "site/a.htm: could not be read (No such file or directory).\n", 1, false},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		TempFolder folder;
		folder.Write("site/a.bak", c.backup);
		folder.Write("site/a.tmp", copy);
		PipeRun run = RunIn(folder.Path(), c.arguments);
		EXPECT_EQ(run.ending.status, c.status);
		EXPECT_TRUE(run.output.find(c.lines) != std::string::npos) << run.output;
		std::map<std::string, std::string> after = {{"site/", ""}, {"site/a.tmp", copy}};
		after[c.restored ? "site/a.htm" : "site/a.bak"] = c.backup;
		EXPECT_TRUE(folder.Contents() == after);
	}
}
