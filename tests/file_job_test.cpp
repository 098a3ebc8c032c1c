#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#endif

#include "filejob/clean_job.h"
#include "filejob/system_line_ends.h"
#include "platform/files.h"
#include "tests/support/temp_folder.h"

namespace {

using Files = std::map<std::string, std::string>;

// ---- Names -------------------------------------------------------------

TEST(IsHtmlName, EndingDecides)
{
	const struct {
		const char* path;
		bool html;
	} cases[] = {
		{"index.htm", true}, {"index.html", true}, {"A.HTML", true}, {"a.Htm", true},
		{".htm", true}, {"dir.txt/x.htm", true},
		{"x.shtml", false}, {"x.htmx", false}, {"x.txt", false}, {"html", false},
		{"x.html ", false}, {"htm", false}, {"", false}, {"x.htm/", false},
	};
	for (const auto& c : cases)
		EXPECT_EQ(IsHtmlName(c.path), c.html) << '"' << c.path << '"';
}

TEST(MakeSiblingName, ExtensionInPlaceInsideTheFolder)
{
	const struct {
		const char* name;
		const char* derived;
	} cases[] = {
		{"/site/index.html", "/site/index.tmp"},
		{"Page.HTM", "Page.tmp"},
		{"a.b.htm", "a.b.tmp"},
		{".htm", ".tmp"},
		{"\xB1.htm", "\xB1.htm.tmp"},  // the lead byte hides the dot
		{"b.\xB1.htm", "b.tmp"},       // the last dot seen is the earlier one
		{"/a.b/\xB1.htm", "/a.b/\xB1.htm.tmp"},  // never the folder's dot
		{"a.b/\x82/\xB1.htm", "a.b/\x82/\xB1.htm.tmp"},  // a separator as second byte still counts
		{"noext", "noext.tmp"},
		{"x\x81", "x\x81.tmp"},  // a lead byte before the terminator
	};
	for (const auto& c : cases) {
		char name[kPathBufferSize];
		std::snprintf(name, sizeof name, "%s", c.name);
		EXPECT_TRUE(MakeSiblingName(name, sizeof name, ".tmp"));
		EXPECT_STREQ(name, c.derived) << c.name;
	}
}

TEST(MakeSiblingName, RefusesWhatDoesNotFit)
{
	char name[kPathBufferSize];
	std::string stem(kPathBufferSize - 6, 'n');
	std::snprintf(name, sizeof name, "%s.htm", stem.c_str());  // two bytes short: fits
	EXPECT_TRUE(MakeSiblingName(name, sizeof name, ".tmp"));
	std::snprintf(name, sizeof name, "%s", (stem + "nnnnn").c_str());  // the longest, no dot
	EXPECT_FALSE(MakeSiblingName(name, sizeof name, ".tmp"));
	EXPECT_EQ(std::string(name), stem + "nnnnn");
}

// A backup found beside pages is told which page's .bak name it is.
TEST(IsBackupNameOf, OnlyThePagesOwnBakName)
{
	const struct {
		const char* backup;
		const char* page;
		bool own;
	} cases[] = {
		{"index.bak", "index.html", true},
		{"index.bak", "index.HTM", true},
		{"/site/a.b.bak", "/site/a.b.htm", true},
		{"index.html.bak", "index.html", false},  // that one is added, not made in place
		{"index.bak", "other.html", false},
		{"index.bak", "INDEX.html", false},       // names are compared as bytes
		{"\xB1.bak", "\xB1.htm", false},          // the lead byte hides the dot
		{"\xB1.htm.bak", "\xB1.htm", true},
	};
	for (const auto& c : cases)
		EXPECT_EQ(IsBackupNameOf(c.backup, c.page), c.own) << c.backup << " of " << c.page;
}

// ---- Jobs --------------------------------------------------------------

// The system's codes for a name that leads nowhere and for a folder (or a
// name taken by one) where a file was to be opened or made.
#if defined(_WIN32)
constexpr int kNoSuchName = 2;    // ERROR_FILE_NOT_FOUND
constexpr int kFolderInTheWay = 5;  // ERROR_ACCESS_DENIED
#else
constexpr int kNoSuchName = ENOENT;
constexpr int kFolderInTheWay = EISDIR;
#endif

// "Could not open file." and the system's words for why.
std::string OpenFailure(int error)
{
	return std::string("Could not open file.\n") + DescribeError(error) + ".\n";
}

class FileJob : public testing::Test {
protected:
	TempFolder folder;

	std::string Run(const std::string& name) { return CaptureJob(folder / name); }
	std::string FileLine(const std::string& name) { return "FILE : " + folder / name + "\n"; }
};

TEST_F(FileJob, TagsRemovedReplacesFileAndKeepsBackup)
{
	const std::string page = "<p><span lang=\"ja\">Hello</span></p>\r\n<span lang=en>x</span>\r\n";
	folder.Write("index.html", page);
	EXPECT_EQ(Run("index.html"), FileLine("index.html") + "2 tags have been removed.\n\n\n");
	EXPECT_EQ(folder.Contents(), (Files{{"index.html", "<p>Hello</p>\r\nx\r\n"}, {"index.bak", page}}));
}

TEST_F(FileJob, OneTagUsesTheSameWording)
{
	folder.Write("a.htm", "<span lang=x>a</span>");
	EXPECT_EQ(Run("a.htm"), FileLine("a.htm") + "1 tags have been removed.\n\n\n");
}

TEST_F(FileJob, NoTagLeavesFileUntouchedAndNoTemporary)
{
	const std::string page = "<p>plain\n<span class=c>kept</span>\n";  // bare LF stays
	folder.Write("p.htm", page);
	folder.Write("p.bak", "older backup");
	EXPECT_EQ(Run("p.htm"), FileLine("p.htm") + "No tag has been removed.\n\n\n");
	EXPECT_EQ(folder.Contents(), (Files{{"p.htm", page}, {"p.bak", "older backup"}}));
}

// The rule for line ends goes from the job's options into either scan;
// by default it is the system's own (CR LF on Windows, kept elsewhere).
TEST_F(FileJob, LineEndsAsTheRuleSaysInEitherScan)
{
	const std::string page = "<span lang=x>a</span>\nb\r\nc\rd\n";
	struct Case {
		LineEnds lineEnds;
		const char* cleaned;
	} const cases[] = {
		{kBareLfAsCrLf, "a\r\nb\r\nc\rd\r\n"},
		{kKeepLineEnds, "a\nb\r\nc\rd\n"},
	};
	int pages = 0;
	for (const Case& c : cases) {
		for (bool wholeTags : {false, true}) {
			SCOPED_TRACE(std::string(c.cleaned) + (wholeTags ? ", whole tags" : ""));
			// A name of its own each time: the run keeps the backups it made.
			const std::string name = "p" + std::to_string(++pages);
			folder.Write(name + ".htm", page);
			JobOptions options;
			options.wholeTags = wholeTags;
			options.lineEnds = c.lineEnds;
			CaptureJob(folder / (name + ".htm"), options);
			EXPECT_EQ(folder.Read(name + ".htm"), c.cleaned);
			EXPECT_EQ(folder.Read(name + ".bak"), page);
		}
	}
	EXPECT_EQ(JobOptions{}.lineEnds, TextModeWritesCrLf() ? kBareLfAsCrLf : kKeepLineEnds);
}

TEST_F(FileJob, NotHtmlIsSkippedWithoutFileLine)
{
	folder.Write("notes.txt", "<span lang=x>a</span>");
	EXPECT_EQ(Run("notes.txt"), folder / "notes.txt" + " is not a HTML file. Skipping.\n\n\n");
	EXPECT_EQ(folder.Contents(), (Files{{"notes.txt", "<span lang=x>a</span>"}}));
}

// The temporary file is made only once the page is open: a file of the
// user's own at that name survives a page that cannot be opened.
TEST_F(FileJob, PageThatCannotBeOpenedLeavesTheTemporaryNameAlone)
{
	folder.Write("gone.tmp", "the user's own notes");
	std::filesystem::create_directory(folder.Path() / "dir.htm");
	folder.Write("dir.tmp", "more notes");
	EXPECT_EQ(Run("gone.htm"), FileLine("gone.htm") + OpenFailure(kNoSuchName) + "\n\n");
	EXPECT_EQ(Run("dir.htm"), FileLine("dir.htm") + OpenFailure(kFolderInTheWay) + "\n\n");
	EXPECT_EQ(folder.Contents(), (Files{{"gone.tmp", "the user's own notes"}, {"dir.htm/", ""},
	    {"dir.tmp", "more notes"}}));
}

// What stands at the temporary name and cannot be deleted (a folder; on
// Windows also a read-only file) stays, and the report says why the
// temporary file could not be made.
TEST_F(FileJob, TemporaryThatCannotBeCreated)
{
	folder.Write("t.htm", "<span lang=x>a</span>");
	std::filesystem::create_directory(folder.Path() / "t.tmp");
	// The system's own text for the error, as every report gives it.
#if defined(_WIN32)
	const std::string reason = DescribeError(ERROR_ACCESS_DENIED);
#else
	const std::string reason = DescribeError(EISDIR);
#endif
	EXPECT_EQ(Run("t.htm"), FileLine("t.htm") + "The temporary file " + folder / "t.tmp" + " could not"
	    " be made: what stands at its name could not be deleted (" + reason + "). The file is"
	    " unchanged.\n\n\n");
	EXPECT_EQ(folder.Contents(), (Files{{"t.htm", "<span lang=x>a</span>"}, {"t.tmp/", ""}}));
#if defined(_WIN32)
	folder.Write("r.htm", "<span lang=x>a</span>");
	folder.Write("r.tmp", "left read-only");
	ASSERT_TRUE(SetFileAttributesA((folder / "r.tmp").c_str(), FILE_ATTRIBUTE_READONLY));
	EXPECT_EQ(Run("r.htm"), FileLine("r.htm") + "The temporary file " + folder / "r.tmp" + " could not"
	    " be made: what stands at its name could not be deleted (" + reason + "). The file is"
	    " unchanged.\n\n\n");
	SetFileAttributesA((folder / "r.tmp").c_str(), FILE_ATTRIBUTE_NORMAL);
	EXPECT_EQ(folder.Read("r.tmp"), "left read-only");
#endif
}

TEST_F(FileJob, OldBackupThatCannotBeReplacedKeepsFileAndSaysWhere)
{
	folder.Write("b.htm", "<span lang=x>a</span>");
	folder.Write("b.bak/inside", "keep me");
	// The reason in parentheses is the system's own wording.
	const std::string report = Run("b.htm");
	const std::string head = FileLine("b.htm") + "1 tags have been removed.\n" +
	    "Could not rename the file to " + folder / "b.bak" + " (";
	const std::string tail = "). The file is unchanged; the cleaned copy is " +
	    folder / "b.tmp" + "\n\n\n";
	ASSERT_GT(report.size(), head.size() + tail.size()) << report;
	EXPECT_EQ(report.substr(0, head.size()), head);
	EXPECT_EQ(report.substr(report.size() - tail.size()), tail);
	EXPECT_EQ(folder.Contents(), (Files{{"b.htm", "<span lang=x>a</span>"}, {"b.bak/", ""},
	    {"b.bak/inside", "keep me"}, {"b.tmp", "a"}}));
}

TEST_F(FileJob, FailedRunLeavesFileAndPartialTemporary)
{
	const std::string page = "<span lang=x>a</span>\n<span lang=\"en\"\nstyle=x>b</span>\n";
	folder.Write("e.htm", page);
	EXPECT_EQ(Run("e.htm"), FileLine("e.htm") + "Error -1\nLine 2: the tag to remove goes on in the"
	    " next line.\n\n\n");
	EXPECT_EQ(folder.Contents(),
	    (Files{{"e.htm", page}, {"e.tmp", SystemLineEnds() == kBareLfAsCrLf ? "a\r\n" : "a\n"}}));
}

// Why a run stopped, said on the line after "Error -1" (which stays as it
// is); --yes has no question to follow, so its line names the way out
// where there is one. The page is never touched.
struct StopCase {
	const char* name;
	std::string page;
	JobOptions options;
	std::string reason;
};

void PrintTo(const StopCase& value, std::ostream* out)
{
	*out << value.name;
}

class ReasonLine : public testing::TestWithParam<StopCase> {};

TEST_P(ReasonLine, FollowsErrorMinusOneAndLeavesThePage)
{
	const StopCase& c = GetParam();
	TempFolder folder;
	folder.Write("r.htm", c.page);
	EXPECT_EQ(CaptureJob(folder / "r.htm", c.options),
	    "FILE : " + folder / "r.htm" + "\nError -1\n" + c.reason + "\n\n\n");
	EXPECT_EQ(folder.Read("r.htm"), c.page);
	EXPECT_FALSE(folder.Has("r.bak"));
}

const std::string kPastItsLine = "<p>a</p>\n<p>b <span lang=en\nstyle=x>c</span></p>\n";
// The 4,095-byte read ends inside the tag on line 2, and the tag's own
// line ends only later.
const std::string kSplitLongLine = "top\n" + std::string(4090, 'x') + "<span lang=en>y</span>\n";
const std::string kEndsInTag = "a\n\nb<span lang=en";
const JobOptions kLineScan{};
const JobOptions kWholeTags{.wholeTags = true};

INSTANTIATE_TEST_SUITE_P(Causes, ReasonLine,
    testing::Values(
        StopCase{"TagPastItsLine", kPastItsLine, kLineScan,
            "Line 2: the tag to remove goes on in the next line."},
        StopCase{"LongLineSplitInTheTag", kSplitLongLine, kLineScan,
            "Line 2: the line is longer than 4,095 bytes and is split inside the tag to remove."},
        StopCase{"PageEndsInTheTag", kEndsInTag, kLineScan,
            "Line 3: the page ends inside the tag to remove."},
        StopCase{"WholeTagsValueNeverEnds", "<span lang=y title=\"a>b</p>\n<span lang=x>c</span>\n", kWholeTags,
            "The page ends inside a language tag or a quoted value in one that does not end."},
        StopCase{"WholeTagsTagNeverEnds", "<span lang=x>a</span><!-- b <span lang=y\n",
            kWholeTags, "The page ends inside a language tag or a quoted value in one that does not end."}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// The whole-tag scan cleans what the line scan stops at: a tag over line
// ends, a quoted '>', lang after other attributes; the line ends kept.
TEST_F(FileJob, WholeTagsCleanAPageTheLineScanStopsAt)
{
	const std::string page = "<p><span lang=EN-US style='mso-a:b;\r\nmso-c:\"d>\"'>Hi</span>"
	                         " <span\r\nstyle=x lang=ja>\x82\xa0</span><span class=k>k</span></p>\r\n";
	folder.Write("w.htm", page);
	EXPECT_EQ(Run("w.htm").substr(FileLine("w.htm").size(), 9), "Error -1\n");
	EXPECT_EQ(CaptureJob(folder / "w.htm", kWholeTags), FileLine("w.htm") + "2 tags have been removed.\n\n\n");
	EXPECT_EQ(folder.Contents(), (Files{{"w.htm", "<p>Hi \x82\xa0<span class=k>k</span></p>\r\n"},
	    {"w.bak", page}}));
}

// index.htm and index.html share index.bak. A backup made earlier in the
// run is some page's only previous content: the second page's goes beside
// it under the name with the extension kept, and the report says where.
// A backup from before the run is replaced as always, and a line says so.
TEST_F(FileJob, BackupMadeEarlierInTheRunIsKept)
{
	folder.Write("index.htm", "<span lang=x>1</span>");
	folder.Write("index.html", "<span lang=x>2</span>");
	folder.Write("index.bak", "from an earlier run");
	EXPECT_EQ(Run("index.htm"), FileLine("index.htm") + "1 tags have been removed.\n" +
	    folder / "index.bak" + " was replaced with the previous content of this page; what it held"
	    " before is gone.\n\n\n");
	EXPECT_EQ(Run("index.html"), FileLine("index.html") + "1 tags have been removed.\n" +
	    folder / "index.bak" + " holds the backup of another page made in this run; the previous"
	    " content of this page is " + folder / "index.html.bak" + "\n\n\n");
	EXPECT_EQ(folder.Contents(), (Files{{"index.htm", "1"}, {"index.html", "2"},
	    {"index.bak", "<span lang=x>1</span>"}, {"index.html.bak", "<span lang=x>2</span>"}}));
}

// A file that stands at the temporary name, left by a run that was cut
// off or the user's own, is deleted to make the copy; one line names it,
// on both systems, as it may have been the user's.
TEST_F(FileJob, FileAtTheTemporaryNameIsNamedWhenItIsDeleted)
{
	folder.Write("p.htm", "<span lang=x>p</span>");
	folder.Write("p.tmp", "notes of the user's own");
	EXPECT_EQ(Run("p.htm"), FileLine("p.htm") + "1 tags have been removed.\nThe file that stood at " +
	    folder / "p.tmp" + " was deleted to make the temporary file.\n\n\n");
	EXPECT_EQ(folder.Contents(), (Files{{"p.htm", "p"}, {"p.bak", "<span lang=x>p</span>"}}));
}

// Both systems tell a name from the file it leads to alike: a hard link
// at the temporary name is the page itself, left alone; a symbolic link
// there that leads to the page is a link, deleted and replaced by the copy.
TEST_F(FileJob, NameIdentityFollowsNoLink)
{
	const std::string page = "<span lang=x>p</span>";
	folder.Write("h.htm", page);
	std::error_code error;
	std::filesystem::create_hard_link(folder.Path() / "h.htm", folder.Path() / "h.tmp", error);
	ASSERT_FALSE(error) << error.message();
	EXPECT_EQ(Run("h.htm"), FileLine("h.htm") + "The file is the same file as " + folder / "h.tmp" +
	    ", which cleaning would destroy. The file is unchanged.\n\n\n");

	folder.Write("p.htm", page);
#if defined(_WIN32)
	// The runtime's own call makes none; the system's makes one where the
	// user may (an administrator, or developer mode).
	CreateSymbolicLinkA((folder / "p.tmp").c_str(), (folder / "p.htm").c_str(),
	    SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
	if (GetFileAttributesA((folder / "p.tmp").c_str()) == INVALID_FILE_ATTRIBUTES)
		GTEST_SKIP() << "skipped: this system made no symbolic link here (error " << GetLastError() << ")";
#else
	std::filesystem::create_symlink("p.htm", folder.Path() / "p.tmp", error);
	ASSERT_FALSE(error) << error.message();
#endif
	FileId name{};
	FileId file{};
	FileId target{};
	FileId ignored{};
	ASSERT_EQ(IdentifyName((folder / "p.tmp").c_str(), &name, &file), 0);
	ASSERT_EQ(IdentifyName((folder / "p.htm").c_str(), &target, &ignored), 0);
	EXPECT_FALSE(IsSameFile(name, target)) << "the link's name was taken for the file it leads to";
	EXPECT_TRUE(IsSameFile(file, target));
	EXPECT_EQ(Run("p.htm"), FileLine("p.htm") + "1 tags have been removed.\nThe file that stood at " +
	    folder / "p.tmp" + " was deleted to make the temporary file.\n\n\n");
	EXPECT_EQ(folder.Read("p.htm"), "p");
	EXPECT_EQ(folder.Read("p.bak"), page);
	EXPECT_FALSE(folder.Has("p.tmp"));
}

#if !defined(_WIN32)
// A page with a second name (a hard link): the cleaned copy takes this
// name only, and the report says the other still shows the old bytes.
TEST_F(FileJob, PageWithOtherNamesSaysTheyStillShowThePreviousContent)
{
	folder.Write("index.htm", "<span lang=x>1</span>");
	ASSERT_EQ(link((folder / "index.htm").c_str(), (folder / "copy.htm").c_str()), 0);
	EXPECT_EQ(Run("index.htm"), FileLine("index.htm") + "1 tags have been removed.\n"
	    "The file has other names (hard links); they still show its previous content.\n\n\n");
	EXPECT_EQ(folder.Contents(), (Files{{"index.htm", "1"}, {"index.bak", "<span lang=x>1</span>"},
	    {"copy.htm", "<span lang=x>1</span>"}}));
}
#endif

#if !defined(_WIN32)
// A page is no program: its set-ID bits and file capabilities are not
// given to the copy, and a line says so. The capability needs root to set.
TEST_F(FileJob, SetIdBitsAndCapabilitiesAreNamedAndNotGiven)
{
	const std::string setIds = "The cleaned copy does not keep the file's set-user-ID and set-group-ID"
	                           " bits: a page is no program.\n";
	const std::string capabilities = "The cleaned copy does not keep the file's capabilities"
	                                 " (security.capability): a page is no program.\n";
	// A version 2 capability set giving nothing; the system checks only
	// its form.
	const unsigned char capability[20] = {0, 0, 0, 2};
	const struct {
		const char* what;
		unsigned mode;
		bool capability;
		std::string lines;
	} cases[] = {
		{"set-user-ID", 04644, false, setIds},
		{"set-group-ID", 02644, false, setIds},
		{"a capability", 0644, true, capabilities},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		folder.Write("p.htm", "<span lang=x>1</span>");
		ASSERT_EQ(chmod((folder / "p.htm").c_str(), c.mode), 0);
		if (c.capability && setxattr((folder / "p.htm").c_str(), "security.capability", capability,
		        sizeof capability, 0) != 0) {
			std::printf("skipped %s: it cannot be set here (%s)\n", c.what, std::strerror(errno));
			continue;
		}
		EXPECT_EQ(Run("p.htm"), FileLine("p.htm") + "1 tags have been removed.\n" + c.lines + "\n\n");
		struct stat info;
		ASSERT_EQ(stat((folder / "p.htm").c_str(), &info), 0);
		EXPECT_EQ(info.st_mode & 07777, 0644u);
		EXPECT_LT(getxattr((folder / "p.htm").c_str(), "security.capability", nullptr, 0), 0);
		std::filesystem::remove(folder.Path() / "p.bak");
	}
}
#endif

TEST_F(FileJob, SamePathTwice)
{
	folder.Write("twice.htm", "<span lang=x><span lang=y>a</span></span>");
	EXPECT_EQ(Run("twice.htm"), FileLine("twice.htm") + "2 tags have been removed.\n\n\n");
	EXPECT_EQ(Run("twice.htm"), FileLine("twice.htm") + "No tag has been removed.\n\n\n");
	EXPECT_EQ(folder.Contents(), (Files{{"twice.htm", "a"},
	    {"twice.bak", "<span lang=x><span lang=y>a</span></span>"}}));
}

// The limit is the system's: 260 on Windows, counted in the characters of
// its wide calls, PATH_MAX bytes elsewhere.
#if defined(_WIN32)
const std::string kLimitUnit = "characters";
#else
const std::string kLimitUnit = "bytes";
#endif

TEST_F(FileJob, PathTooLongTouchesNothing)
{
	// Too long itself, or only once ".tmp" is appended behind a hidden dot.
	const std::string base = folder / "";
	const std::string paths[] = {
		PathOfLength(base, kPathBufferSize - 1, 'p', "\xB1.htm"),
		PathOfLength(base, kPathBufferSize, 'p', ".htm"),
		PathOfLength(base, kPathBufferSize + 140, 'p', ".htm"),
	};
	for (const std::string& path : paths) {
		EXPECT_EQ(CaptureJob(path), "FILE : " + path + "\n" +
		    "The path is too long: it and its .tmp and .bak names must be shorter than " +
		    std::to_string(kPathBufferSize) + " " + kLimitUnit + ". The file is unchanged.\n\n\n")
		    << path.size();
	}
	EXPECT_TRUE(folder.Contents().empty());
}

TEST_F(FileJob, LongestPathThatFitsIsCleaned)
{
	const std::string base = folder / "";
	const std::string path = PathOfLength(base, kPathBufferSize - 1, 'q', ".html");
	const std::string name = path.substr(base.size());
	folder.Write(name, "<span lang=x>a</span>");
	EXPECT_EQ(CaptureJob(path), "FILE : " + path + "\n1 tags have been removed.\n\n\n");
	EXPECT_EQ(folder.Read(name), "a");
}

// ---- POSIX only: permission bits, root, devices -------------------------

#if !defined(_WIN32)

TEST_F(FileJob, UnreadableFileIsUntouched)
{
	if (geteuid() == 0)
		GTEST_SKIP() << "root reads every file; the folder-as-file case covers the open failure";
	folder.Write("secret.htm", "<span lang=x>a</span>");
	chmod((folder / "secret.htm").c_str(), 0);
	EXPECT_EQ(Run("secret.htm"), FileLine("secret.htm") + OpenFailure(EACCES) + "\n\n");
	chmod((folder / "secret.htm").c_str(), 0600);
	EXPECT_EQ(folder.Read("secret.htm"), "<span lang=x>a</span>");
}

TEST_F(FileJob, WriteFailingAtCloseIsAnErrorNotASuccess)
{
	// Past a file size limit every write fails (EFBIG), as on a full disk.
	// A page this small reaches the disk only when the stream is closed.
	// The limit stays above what the captured report needs.
	const std::string page = "<span lang=x>a</span>\n" + std::string(400, 'b') + "\n";
	folder.Write("full.htm", page);
	rlimit saved;
	ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
	rlimit limited = saved;
	limited.rlim_cur = 300;
	void (*handler)(int) = signal(SIGXFSZ, SIG_IGN);
	ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
	const std::string said = Run("full.htm");
	setrlimit(RLIMIT_FSIZE, &saved);
	signal(SIGXFSZ, handler);
	EXPECT_EQ(said, FileLine("full.htm") + "Error 27\n\n\n");
	EXPECT_EQ(folder.Contents(), (Files{{"full.htm", page}})) << "no partial copy stays";
}

TEST_F(FileJob, CleanedFileKeepsPrivatePermissions)
{
	folder.Write("private.htm", "<span lang=x>a</span>");
	chmod((folder / "private.htm").c_str(), 0600);
	folder.Write("private.tmp", "stale, world-readable");
	chmod((folder / "private.tmp").c_str(), 0666);
	Run("private.htm");
	struct stat info;
	ASSERT_EQ(stat((folder / "private.htm").c_str(), &info), 0);
	EXPECT_EQ(info.st_mode & 0777, 0600u);
	EXPECT_EQ(folder.Read("private.htm"), "a");
}

#endif

}  // namespace
