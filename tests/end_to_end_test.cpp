// The built program, run as a user runs it, over faults set up on real
// file systems. Each case checks what was printed for each file, exactly
// which files exist afterwards and their bytes. The report lines are
// matched per file, so that whatever the console prints around them (a
// disclaimer, a closing prompt) does not matter.
#include <gtest/gtest.h>

#include <cstring>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

#include "tests/support/expected_texts.h"
#include "tests/support/pages.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tree_snapshot.h"

namespace {

using Files = std::map<std::string, std::string>;

const std::string kTwoSpans = "<p><span lang=\"ja\">Hello</span> world</p>\r\n<span lang=en>x</span>\r\n";
const std::string kTwoSpansCleaned = "<p>Hello world</p>\r\nx\r\n";

class EndToEnd : public testing::Test {
protected:
	TempFolder folder;

	PipeRun Run(const std::vector<std::string>& args, Launch launch = {})
	{
		launch.arguments = args;
		launch.folder = folder.Path().string();
		PipeRun run = RunWithInput(launch, "yx");
		ExpectCleanExit(run);
		return run;
	}
};

// One run over a page of each kind and a fault of each kind that needs no
// privilege: every job reports on its own file and leaves the others be.
struct MixedRun {
	std::vector<std::string> args;
	std::vector<std::string> blocks;
	Files after;
};

MixedRun SetUpEveryFault(const TempFolder& folder)
{
	const std::string broken = "ok\r\n<span lang=\"en\"\r\nstyle=x>b</span>\r\n";
	folder.Write("good.htm", kTwoSpans);
	folder.Write("plain.html", "<p>no language tags</p>\n");
	folder.Write("broken.htm", broken);
	std::filesystem::create_directory(folder.Path() / "folder.htm");
	folder.Write("oldbak.htm", kTwoSpans);
	folder.Write("oldbak.bak/keep", "inside");
	folder.Write("tmpdir.htm", kTwoSpans);
	std::filesystem::create_directory(folder.Path() / "tmpdir.tmp");
	folder.Write("readonly.htm", kTwoSpans);
	chmod((folder / "readonly.htm").c_str(), 0444);
	folder.Write("shared.htm", kTwoSpans);
	chmod((folder / "shared.htm").c_str(), 0664);
	folder.Write("notes.txt", kTwoSpans);
	MixedRun run;
	run.args = {"good.htm", "plain.html", "broken.htm", "folder.htm", "oldbak.htm",
	    "tmpdir.htm", "missing.htm", "notes.txt", "readonly.htm", "shared.htm"};
	run.blocks = {
		Job("good.htm", "2 tags have been removed."),
		Job("plain.html", "No tag has been removed."),
		Job("broken.htm", "Error -1\nLine 2: the tag to remove goes on in the next line."),
		// A folder is walked, whatever its name.
		"No .htm or .html page in the folder folder.htm or below it.\n\n\n",
		Job("oldbak.htm", "2 tags have been removed.\nCould not rename the file to oldbak.bak"
		    " (Is a directory). The file is unchanged; the cleaned copy is oldbak.tmp"),
		Job("tmpdir.htm", "The temporary file tmpdir.tmp could not be made: what stands at its name"
		    " could not be deleted (Is a directory). The file is unchanged."),
		Job("missing.htm", "Could not open file.\nNo such file or directory."),
		"notes.txt is not a HTML file. Skipping.\n\n\n",
		Job("readonly.htm", "2 tags have been removed."),
		Job("shared.htm", "2 tags have been removed."),
	};
	run.after = {
		{"good.htm", kTwoSpansCleaned}, {"good.bak", kTwoSpans},
		{"plain.html", "<p>no language tags</p>\n"},
		{"broken.htm", broken}, {"broken.tmp", "ok\r\n"},
		{"folder.htm/", ""},
		{"oldbak.htm", kTwoSpans}, {"oldbak.bak/", ""}, {"oldbak.bak/keep", "inside"},
		{"oldbak.tmp", kTwoSpansCleaned},
		{"tmpdir.htm", kTwoSpans}, {"tmpdir.tmp/", ""},
		{"notes.txt", kTwoSpans},
		{"readonly.htm", kTwoSpansCleaned}, {"readonly.bak", kTwoSpans},
		{"shared.htm", kTwoSpansCleaned}, {"shared.bak", kTwoSpans},
	};
	return run;
}

TEST_F(EndToEnd, EveryFaultInOneRun)
{
	MixedRun expected = SetUpEveryFault(folder);
	// A umask that would narrow a group-writable page's bits.
	mode_t mask = umask(022);
	PipeRun run = Run(expected.args);
	umask(mask);
	EXPECT_TRUE(ContainsInOrder(run.output, expected.blocks));
	EXPECT_EQ(folder.Contents(), expected.after);
	struct stat info;
	ASSERT_EQ(stat((folder / "readonly.htm").c_str(), &info), 0);
	EXPECT_EQ(info.st_mode & 0777, 0444u) << "a read-only page stays read-only";
	ASSERT_EQ(stat((folder / "shared.htm").c_str(), &info), 0);
	EXPECT_EQ(info.st_mode & 0777, 0664u) << "a page the group may write stays so";
}

TEST_F(EndToEnd, EveryFaultInOneRunUnderValgrind)
{
#if defined(QUELLMARK_VALGRIND) && !defined(QUELLMARK_SANITIZED)
	MixedRun expected = SetUpEveryFault(folder);
	// Quiet, valgrind says nothing unless it found an error, a leak or a
	// descriptor left open; its lines begin "==pid==".
	Launch launch;
	launch.wrapper = {QUELLMARK_VALGRIND, "--quiet", "--error-exitcode=99", "--leak-check=full",
	    "--errors-for-leak-kinds=definite,indirect", "--track-fds=yes"};
	PipeRun run = Run(expected.args, launch);
	EXPECT_FALSE(std::regex_search(run.output, std::regex("==[0-9]+==")));
	EXPECT_TRUE(ContainsInOrder(run.output, expected.blocks));
	EXPECT_EQ(folder.Contents(), expected.after);
#elif defined(QUELLMARK_SANITIZED)
	GTEST_SKIP() << "skipped in the sanitizer build: valgrind cannot run sanitized programs";
#else
	GTEST_SKIP() << "skipped: valgrind was not found when this build was configured";
#endif
}

// ---- Hostile names ------------------------------------------------------

TEST_F(EndToEnd, HostileNames)
{
	// Shift-JIS: 0x95 0x5C is one character whose second byte is '\'; so
	// is 0x83 0x5C. 0x83 0x2E hides the dot that follows the lead byte.
	const std::vector<std::string> names = {
		"with space.htm", "it's \"quoted\".htm", "-n.htm", "--help.html", "new\nline.htm",
		"\x95\x5C.htm", "\x83\x5C\x83\x5C.html", "\x83.htm",
	};
	const std::vector<std::string> stems = {
		"with space", "it's \"quoted\"", "-n", "--help", "new\nline",
		"\x95\x5C", "\x83\x5C\x83\x5C", "\x83.htm",
	};
	Files after;
	std::vector<std::string> blocks;
	std::vector<std::string> arguments;
	for (std::size_t i = 0; i < names.size(); ++i) {
		folder.Write(names[i], kTwoSpans);
		// A name that begins with '-' would be an option.
		arguments.push_back(names[i][0] == '-' ? "./" + names[i] : names[i]);
		blocks.push_back(Job(arguments.back(), "2 tags have been removed."));
		after[names[i]] = kTwoSpansCleaned;
		after[stems[i] + ".bak"] = kTwoSpans;
	}
	PipeRun run = Run(arguments);
	EXPECT_TRUE(ContainsInOrder(run.output, blocks));
	EXPECT_EQ(folder.Contents(), after);
}

// The limit is the system's (PATH_MAX), for absolute and relative paths
// alike: a path of PATH_MAX - 1 bytes fits with its terminator, one of
// PATH_MAX does not (the system could not open it either), nor one whose
// ".tmp" would not fit.
TEST_F(EndToEnd, PathsAtTheLengthLimit)
{
	const std::string base = folder / "";
	const std::string absolute = PathOfLength(base, 300, 'a', ".htm");
	const std::string fits = PathOfLength(base, kPathBufferSize - 1, 'f', ".htm");
	const std::string tooLong = PathOfLength(base, kPathBufferSize, 'g', ".htm");
	const std::string hiddenDot = PathOfLength(base, kPathBufferSize - 1, 'h', "\xB1.htm");
	const std::string relative = PathOfLength("", kPathBufferSize - 1 - base.size(), 'r', ".htm");
	for (const std::string& path : {absolute, fits, hiddenDot})
		folder.Write(path.substr(base.size()), kTwoSpans);
	folder.Write(relative, kTwoSpans);
	const std::string tooLongLine = "The path is too long: it and its .tmp and .bak names must be"
	    " shorter than " + std::to_string(kPathBufferSize) + " bytes. The file is unchanged.";
	PipeRun run = Run({absolute, fits, tooLong, hiddenDot, relative});
	EXPECT_TRUE(ContainsInOrder(run.output, {Job(absolute, "2 tags have been removed."),
	    Job(fits, "2 tags have been removed."), Job(tooLong, tooLongLine),
	    Job(hiddenDot, tooLongLine), Job(relative, "2 tags have been removed.")}));
	for (const std::string& path : {absolute, fits, base + relative}) {
		const std::string name = path.substr(base.size());
		EXPECT_EQ(folder.Read(name), kTwoSpansCleaned) << path.size();
		EXPECT_EQ(folder.Read(name.substr(0, name.size() - 4) + ".bak"), kTwoSpans);
	}
	EXPECT_EQ(folder.Read(hiddenDot.substr(base.size())), kTwoSpans);
	EXPECT_FALSE(folder.Has(hiddenDot.substr(base.size()) + ".tmp"));
}

// Each verb leaves a page alone for the same reasons before it acts, and
// says which in its own words: a job below the page's FILE line, a check
// and a restore on the page's one line. A case per verb.
struct RefusalCase {
	const char* verb;
	std::vector<std::string> flags;
	// The report for a pipe, a page whose backup name is a second name of
	// it, and a path too long for its .tmp and .bak names: a job's lines,
	// or a listing's line after the page's name.
	std::string pipe;
	std::string sameFile;
	std::string tooLong;
};

TEST_F(EndToEnd, EveryVerbRefusesAPageInItsOwnWords)
{
	ASSERT_EQ(mkfifo((folder / "pipe.html").c_str(), 0600), 0);
	folder.Write("twice.htm", kTwoSpans);
	std::filesystem::create_hard_link(folder.Path() / "twice.htm", folder.Path() / "twice.bak");
	const std::string tooLong = PathOfLength(folder / "", kPathBufferSize, 'g', ".htm");
	const std::string limit = std::to_string(kPathBufferSize) + " bytes";
	const RefusalCase cases[] = {
		{"clean", {},
		    "The file is not a regular file (a pipe, a device or a socket). It is unchanged.",
		    "The file is the same file as twice.bak, which cleaning would destroy. The file is unchanged.",
		    "The path is too long: it and its .tmp and .bak names must be shorter than " + limit +
		        ". The file is unchanged."},
		{"check", {"--check"},
		    "not a regular file (a pipe, a device or a socket); a run leaves it alone.",
		    "the same file as its .tmp or .bak name, which cleaning would destroy; a run leaves it alone.",
		    "the path is too long: it and its .tmp and .bak names must be shorter than " + limit + "."},
		{"restore", {"--restore"},
		    "is left as it is: it is not a regular file (a pipe, a device or a socket).",
		    "is left as it is: it is the same file as its .tmp or .bak name.",
		    "is left as it is: the path is too long for its .tmp and .bak names."},
	};
	Snapshot before = TakeSnapshot(folder.Path());
	for (const RefusalCase& c : cases) {
		std::vector<std::string> args = c.flags;
		for (const std::string& page : {std::string("pipe.html"), std::string("twice.htm"), tooLong})
			args.push_back(page);
		PipeRun run = Run(args);
		std::vector<std::string> expected = {"pipe.html: " + c.pipe + "\n",
		    "twice.htm: " + c.sameFile + "\n", tooLong + ": " + c.tooLong + "\n"};
		if (c.flags.empty())
			expected = {Job("pipe.html", c.pipe), Job("twice.htm", c.sameFile), Job(tooLong, c.tooLong)};
		EXPECT_TRUE(ContainsInOrder(run.output, expected)) << c.verb;
		EXPECT_EQ(run.ending.status, 1) << c.verb;
		ExpectSameTree(before, TakeSnapshot(folder.Path()));
	}
}

TEST_F(EndToEnd, PathGivenTwice)
{
	// The second pass finds nothing to remove and must leave the backup of
	// the first pass, the only copy of the original, alone.
	folder.Write("twice.htm", kTwoSpans);
	PipeRun run = Run({"twice.htm", "./twice.htm", "twice.htm"});
	EXPECT_TRUE(ContainsInOrder(run.output, {Job("twice.htm", "2 tags have been removed."),
	    Job("./twice.htm", "No tag has been removed."),
	    Job("twice.htm", "No tag has been removed.")}));
	EXPECT_EQ(folder.Contents(), (Files{{"twice.htm", kTwoSpansCleaned}, {"twice.bak", kTwoSpans}}));
}

// ---- Writes that fail ---------------------------------------------------

// A file size limit makes every write past it fail, as a full disk does,
// without privileges: here the first block of a large copy. The program
// starts with SIGXFSZ at its default action, as ulimit -f leaves it, so
// the signal must not end the run: the small page after it is cleaned.
TEST_F(EndToEnd, WriteFailingPartwayThroughTheCopy)
{
	const std::string large = LargePage(300 * 1024);
	folder.Write("large.htm", large);
	folder.Write("large.bak", "an older backup");
	folder.Write("after.htm", kTwoSpans);
	Launch limited;
	limited.fileSizeLimit = 100 * 1024;
	PipeRun run = Run({"large.htm", "after.htm"}, limited);
	EXPECT_TRUE(run.ending.exited) << "ended by signal " << run.ending.status;
	EXPECT_TRUE(ContainsInOrder(run.output, {Job("large.htm", "Error 27"),
	    Job("after.htm", "2 tags have been removed.")}));
	EXPECT_EQ(folder.Contents(), (Files{{"large.htm", large}, {"large.bak", "an older backup"},
	    {"after.htm", kTwoSpansCleaned}, {"after.bak", kTwoSpans}}))
	    << "the partial copy is deleted";
}

// ---- Links --------------------------------------------------------------

// A page that is a symbolic link: the link moves to the backup name and
// the cleaned copy takes its name; the file it led to is never written.
TEST_F(EndToEnd, PageThatIsASymbolicLink)
{
	folder.Write("real/page.htm", kTwoSpans);
	std::filesystem::create_symlink("real/page.htm", folder.Path() / "link.htm");
	PipeRun run = Run({"link.htm"});
	EXPECT_TRUE(ContainsInOrder(run.output, {Job("link.htm", "2 tags have been removed.")}));
	EXPECT_EQ(folder.Contents(), (Files{{"real/", ""}, {"real/page.htm", kTwoSpans},
	    {"link.htm", kTwoSpansCleaned}, {"link.bak", kTwoSpans}}));
	EXPECT_TRUE(std::filesystem::is_symlink(folder.Path() / "link.bak"));
}


// The temporary name is the program's own, but what stands there may be
// a link to another file, even to the page itself. The copy must go into
// a new file, never through the link into the other file.
TEST_F(EndToEnd, LinkAtTheTemporaryNameIsNotWrittenThrough)
{
	folder.Write("sym.htm", kTwoSpans);
	folder.Write("hard.htm", kTwoSpans);
	folder.Write("selfsym.htm", kTwoSpans);
	folder.Write("plain.htm", kTwoSpans);
	std::filesystem::create_symlink("selfsym.htm", folder.Path() / "selfsym.tmp");
	folder.Write("other/symbolic target", "someone else's file");
	folder.Write("other/hard target", "another file");
	folder.Write("plain.tmp", "a file of the user's own");
	std::filesystem::create_symlink("other/symbolic target", folder.Path() / "sym.tmp");
	std::filesystem::create_hard_link(folder.Path() / "other/hard target", folder.Path() / "hard.tmp");
	PipeRun run = Run({"sym.htm", "hard.htm", "selfsym.htm", "plain.htm"});
	// Whatever stood at the temporary name may have been the user's: the
	// report names it.
	std::vector<std::string> blocks;
	for (const char* stem : {"sym", "hard", "selfsym", "plain"})
		blocks.push_back(Job(std::string(stem) + ".htm", "2 tags have been removed.\nThe file that stood at " +
		    std::string(stem) + ".tmp was deleted to make the temporary file."));
	EXPECT_TRUE(ContainsInOrder(run.output, blocks)) << run.output;
	EXPECT_EQ(folder.Contents(), (Files{{"sym.htm", kTwoSpansCleaned}, {"sym.bak", kTwoSpans},
	    {"hard.htm", kTwoSpansCleaned}, {"hard.bak", kTwoSpans},
	    {"selfsym.htm", kTwoSpansCleaned}, {"selfsym.bak", kTwoSpans},
	    {"plain.htm", kTwoSpansCleaned}, {"plain.bak", kTwoSpans}, {"other/", ""},
	    {"other/symbolic target", "someone else's file"}, {"other/hard target", "another file"}}));
}

// A page that is the very file at its .tmp or .bak name (a link to it, or
// a second name of it): deleting or replacing that name would destroy the
// page, so nothing is done, and the report says why.
TEST_F(EndToEnd, PageThatIsItsOwnTemporaryOrBackupIsLeftAlone)
{
	const struct {
		const char* page;
		const char* sibling;
		bool symbolic;  // else a hard link
	} cases[] = {
		{"page.html", "page.tmp", true},
		{"r.html", "r.bak", true},
		{"hard.htm", "hard.tmp", false},
		{"hardbak.htm", "hardbak.bak", false},
	};
	Files before;
	std::vector<std::string> args;
	std::vector<std::string> blocks;
	for (const auto& c : cases) {
		folder.Write(c.sibling, kTwoSpans);
		if (c.symbolic)
			std::filesystem::create_symlink(c.sibling, folder.Path() / c.page);
		else
			std::filesystem::create_hard_link(folder.Path() / c.sibling, folder.Path() / c.page);
		before[c.sibling] = kTwoSpans;
		before[c.page] = kTwoSpans;
		args.push_back(c.page);
		blocks.push_back(Job(c.page, "The file is the same file as " + std::string(c.sibling) +
		    ", which cleaning would destroy. The file is unchanged."));
	}
	PipeRun run = Run(args);
	EXPECT_TRUE(ContainsInOrder(run.output, blocks));
	EXPECT_EQ(folder.Contents(), before);
	for (const auto& c : cases) {
		if (c.symbolic) {
			EXPECT_TRUE(std::filesystem::is_symlink(folder.Path() / c.page)) << c.page;
		}
	}
}

// The second of two pages that share a backup name gets NAME.html.bak;
// when the page is a link to that name, or a second name of its file,
// moving the page onto it would leave the previous content nowhere.
TEST_F(EndToEnd, PageThatIsItsOwnFallbackBackupIsLeftAlone)
{
	const struct {
		const char* first;
		const char* page;
		bool symbolic;  // else a hard link
	} cases[] = {
		{"index.htm", "index.html", true},
		{"hard.htm", "hard.html", false},
	};
	Files after;
	std::vector<std::string> args;
	std::vector<std::string> blocks;
	for (const auto& c : cases) {
		const std::string fallback = std::string(c.page) + ".bak";
		const std::string stem = std::string(c.first, std::strlen(c.first) - 4);
		folder.Write(c.first, kTwoSpans);
		folder.Write(fallback, kTwoSpans);
		if (c.symbolic)
			std::filesystem::create_symlink(fallback, folder.Path() / c.page);
		else
			std::filesystem::create_hard_link(folder.Path() / fallback, folder.Path() / c.page);
		after[c.first] = kTwoSpansCleaned;
		after[stem + ".bak"] = kTwoSpans;
		after[fallback] = kTwoSpans;
		after[c.page] = kTwoSpans;
		args.insert(args.end(), {c.first, c.page});
		blocks.push_back(Job(c.first, "2 tags have been removed."));
		blocks.push_back(Job(c.page, "The file is the same file as " + fallback +
		    ", which cleaning would destroy. The file is unchanged."));
	}
	PipeRun run = Run(args);
	EXPECT_TRUE(ContainsInOrder(run.output, blocks)) << run.output;
	EXPECT_EQ(folder.Contents(), after);
	EXPECT_TRUE(std::filesystem::is_symlink(folder.Path() / "index.html"));
}

// ---- Special files --------------------------------------------------------

// A pipe would hold the open (or the read) forever and a device such as
// /dev/zero never ends: only regular files are cleaned, and nothing is
// made beside the others. A hang fails the run's time limit.
TEST_F(EndToEnd, SpecialFilesAreReportedAndNotRead)
{
	ASSERT_EQ(mkfifo((folder / "pipe.html").c_str(), 0600), 0);
	std::filesystem::create_symlink("/dev/zero", folder.Path() / "zero.html");
	std::filesystem::create_symlink("/dev/null", folder.Path() / "null.htm");
	folder.Write("good.htm", kTwoSpans);
	const std::string line = "The file is not a regular file (a pipe, a device or a socket). It is unchanged.";
	PipeRun run = Run({"pipe.html", "zero.html", "null.htm", "good.htm"});
	EXPECT_TRUE(ContainsInOrder(run.output, {Job("pipe.html", line), Job("zero.html", line),
	    Job("null.htm", line), Job("good.htm", "2 tags have been removed.")}));
	std::set<std::string> names;
	for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
		names.insert(entry.path().filename().string());
	EXPECT_EQ(names, (std::set<std::string>{"pipe.html", "zero.html", "null.htm", "good.htm", "good.bak"}));
}

// ---- Output that goes away ------------------------------------------------

// Standard output a pipe whose reader is gone (as after "| head"): the
// writes fail, and every page is still cleaned, none left half done.
TEST_F(EndToEnd, OutputThatWentAwayStopsNoJob)
{
	std::vector<std::string> names;
	for (int i = 0; i < 5; ++i) {
		names.push_back("f" + std::to_string(i) + ".html");
		folder.Write(names.back(), kTwoSpans);
	}
	int keys[2];
	int output[2];
	ASSERT_EQ(pipe(keys), 0);
	ASSERT_EQ(pipe(output), 0);
	ASSERT_EQ(write(keys[1], "yx", 2), 2);
	close(keys[1]);
	close(output[0]);  // no reader: every write to the pipe fails
	std::string program = Program();
	std::vector<char*> argv = {program.data()};
	for (std::string& name : names)
		argv.push_back(name.data());
	argv.push_back(nullptr);
	pid_t child = fork();
	if (child == 0) {
		dup2(keys[0], 0);
		dup2(output[1], 1);
		if (chdir(folder.Path().c_str()) != 0)
			_exit(126);
		execv(argv[0], argv.data());
		_exit(127);
	}
	close(keys[0]);
	close(output[1]);
	int status = 0;
	auto deadline = std::chrono::steady_clock::now() + kPatience;
	while (waitpid(child, &status, WNOHANG) == 0) {
		if (std::chrono::steady_clock::now() > deadline) {
			kill(child, SIGKILL);
			waitpid(child, &status, 0);
			FAIL() << "the program did not end";
		}
		std::this_thread::sleep_for(Milliseconds(10));
	}
	EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
	Files expected;
	for (const std::string& name : names) {
		expected[name] = kTwoSpansCleaned;
		expected[name.substr(0, name.size() - 5) + ".bak"] = kTwoSpans;
	}
	EXPECT_EQ(folder.Contents(), expected);
}

// ---- Names on a terminal --------------------------------------------------

// On a terminal a crafted name must not move the cursor, clear the screen
// or forge a report line: its control bytes are shown escaped, and bytes
// of 0x80 and above (Shift-JIS) as they are. Through a pipe the name goes
// as it is (HostileNames).
TEST_F(EndToEnd, ControlBytesOfANameAreShownEscapedOnATerminal)
{
	const std::string name = "a\x1b[2J\r2 tags have been removed.\n\x7f\x83\x5C.htm";
	folder.Write(name, kTwoSpans);
	Launch launch;
	launch.arguments = {name};
	launch.folder = folder.Path().string();
	launch.environment = {{"LANG", "C"}};
	TerminalRun run(launch);
	ASSERT_TRUE(run.WaitFor("\n>"));
	run.Type("y");
	ASSERT_TRUE(run.WaitFor("2 tags have been removed."));
	PressKeyToClose(run, "x");
	EXPECT_NE(run.Output().find("FILE : a\\x1B[2J\\x0D2 tags have been removed.\\x0A\\x7F\x83\x5C.htm"),
	    std::string::npos) << run.Output();
	EXPECT_EQ(run.Output().find("\x1b[2J"), std::string::npos);
	EXPECT_EQ(folder.Read(name), kTwoSpansCleaned);
}

}  // namespace
