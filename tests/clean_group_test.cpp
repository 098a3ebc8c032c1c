// Pages whose copies wait in groups to take their places: a run over many
// pages says and does exactly what the same pages cleaned one run each
// say and do, every copy is on the disk before it takes its page's place,
// and a run ended while copies wait leaves each page whole.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/expected_texts.h"
#include "tests/support/pages.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

// One of each kind of job, in turn: cleaned, nothing to clean, "Error -1",
// cleaned with tags left, and a large page now and then, which is a group
// of its own.
std::string PageOfKind(int n)
{
	switch (n % 5) {
	case 0: return kPage;
	case 1: return "<p>no language tag " + std::to_string(n) + "</p>\r\n";
	case 2: return "<span lang=en\r\nstyle=x>a</span>\r\n";
	case 3: return "<p><span lang=en>a</span><span\r\nlang=ja>b</span></p>\r\n";
	default: return n % 35 == 4 ? LargePage(std::size_t{3} << 20) : kPage;
	}
}

// More than two groups' worth, so that records of settled pages are
// dropped while later copies still wait.
constexpr int kPages = 160;

std::string PageName(int n)
{
	char name[16];
	std::snprintf(name, sizeof name, "p%03d.htm", n);
	return name;
}

// A site: pages in site/ and site/sub/, a link to a page, a name that is
// no page.
void WriteSite(const TempFolder& folder)
{
	for (int n = 0; n < kPages; ++n)
		folder.Write((n < 80 ? "site/" : "site/sub/") + PageName(n), PageOfKind(n));
	folder.Write("site/notes.txt", "not a page");
	fs::create_symlink(PageName(0), folder.Path() / "site/p050x.htm");
}

// The run's report for the pages: what follows the disclaimer's answer,
// up to the offer or the summary.
std::string PageReports(const std::string& output)
{
	const std::string answered = std::string(kEnglishDisclaimer) + ">Y\n\n";
	std::size_t from = output.find(answered);
	if (from == std::string::npos)
		return "(no disclaimer answered) " + output;
	from += answered.size();
	std::size_t to = output.size();
	for (const char* end : {"Some pages ended in \"Error -1\"", "Some pages still hold language tags",
	         kEnglishClosing, "Summary: "}) {
		std::size_t at = output.find(end, from);
		to = std::min(to, at);
	}
	return output.substr(from, to - from);
}

// The program in folder with the disclaimer answered Y and the offer N.
PipeRun Clean(const TempFolder& folder, std::vector<std::string> arguments, bool quiet)
{
	if (quiet)
		arguments.insert(arguments.begin(), "--quiet");
	Launch launch{arguments, {{"LANG", "C"}}, folder.Path().string()};
	PipeRun run = RunWithInput(launch, "yn");
	ExpectCleanExit(run);
	return run;
}

// What one run over the whole site must say and do: what a run for each
// page alone says and does, in the walk's order, with the walk's own line
// for the link it does not follow; and its summary names as not cleaned
// the pages whose own runs failed.
void ExpectSameAsPageByPage(bool walk, bool quiet)
{
	TempFolder together;
	TempFolder alone;
	WriteSite(together);
	WriteSite(alone);
	std::vector<std::string> named;
	for (int n = 0; n < kPages; ++n)
		named.push_back((n < 80 ? "site/" : "site/sub/") + PageName(n));
	// Named: the link to an earlier page and a page named twice are
	// cleaned as their names lead, once the pages before them are done.
	if (!walk) {
		named.insert(named.begin() + 51, "site/p050x.htm");
		named.insert(named.begin() + 70, "site/p005.htm");
		named.push_back("site/notes.txt");
	}

	PipeRun run = Clean(together, walk ? std::vector<std::string>{"site"} : named, quiet);

	std::string expected;
	std::vector<std::string> failed;
	long long pages = 0, cleaned = 0, clean = 0, partly = 0;
	for (const std::string& path : named) {
		if (walk && path == "site/p051.htm")
			expected += quiet ? "" : "site/p050x.htm is a link to a file. Not followed.\n\n\n";
		bool isPage = path.find(".htm") != std::string::npos;
		std::string before = isPage ? alone.Read(path) : "";
		PipeRun one = Clean(alone, {path}, quiet);
		expected += PageReports(one.output);
		pages += isPage;
		if (one.ending.status != 0) {
			failed.push_back(path);
			partly += isPage && alone.Read(path) != before;
		} else if (isPage && alone.Read(path) == before)
			++clean;
		else if (isPage)
			++cleaned;
	}
	std::string reports = PageReports(run.output);
	EXPECT_TRUE(reports == expected) << "together:\n" << reports << "\nalone:\n" << expected;
	std::size_t summary = run.output.find("Summary: ");
	ASSERT_NE(summary, std::string::npos);
	char counts[200];
	char partlyCleaned[40] = "";
	if (partly > 0)
		std::snprintf(partlyCleaned, sizeof partlyCleaned, " %lld partly cleaned,", partly);
	std::snprintf(counts, sizeof counts, "Summary: %lld pages: %lld cleaned,%s %lld had no language tag,"
	    " %lld not cleaned.\n", pages, cleaned, partlyCleaned, clean,
	    static_cast<long long>(failed.size()) - partly);
	EXPECT_EQ(run.output.compare(summary, std::strlen(counts), counts), 0)
	    << run.output.substr(summary, 200);
	for (const std::string& path : named) {
		bool listed = run.output.find(": " + path + "\n", summary) != std::string::npos;
		bool fails = std::find(failed.begin(), failed.end(), path) != failed.end();
		EXPECT_EQ(listed, fails) << path;
	}
	EXPECT_EQ(run.ending.status, failed.empty() ? 0 : 1);
	EXPECT_TRUE(together.Contents() == alone.Contents());
}

TEST(PageGroups, AWalkSaysAndDoesWhatARunForEachPageDoes)
{
	ExpectSameAsPageByPage(true, false);
}

TEST(PageGroups, NamedPagesSayAndDoWhatARunForEachPageDoes)
{
	ExpectSameAsPageByPage(false, false);
}

TEST(PageGroups, AQuietRunShowsTheSameFailuresInTheSameOrder)
{
	ExpectSameAsPageByPage(true, true);
	ExpectSameAsPageByPage(false, true);
}

// ---- The limit of open files ------------------------------------------------

// Under ulimit -n, the copies that wait must not take the descriptors the
// next page needs: 110 pages, named and walked, are each cleaned beside
// their backups, with no "Too many open files". 70 leaves room for a few
// pages a group, 40 for one or two, 20 for none (one by one).
TEST(PageGroups, ALimitOfOpenFilesCleansEveryPage)
{
	const int count = 110;
	for (long limit : {70L, 40L, 20L}) {
		for (bool walk : {false, true}) {
			SCOPED_TRACE("ulimit -n " + std::to_string(limit) + (walk ? ", walked" : ", named"));
			TempFolder folder;
			std::vector<std::string> arguments = {"--yes"};
			for (int n = 0; n < count; ++n) {
				folder.Write("site/" + PageName(n), kPage);
				if (!walk)
					arguments.push_back("site/" + PageName(n));
			}
			if (walk)
				arguments.push_back("site");
			Launch launch{arguments, {{"LANG", "C"}}, folder.Path().string()};
			launch.openFileLimit = limit;
			PipeRun run = RunWithoutInput(launch);
			ExpectCleanExit(run);
			EXPECT_EQ(run.ending.status, 0) << run.output;
			EXPECT_EQ(run.output.find("Too many open files"), std::string::npos) << run.output;
			for (int n = 0; n < count; ++n) {
				std::string name = "site/" + PageName(n);
				std::string stem = name.substr(0, name.size() - 4);
				EXPECT_EQ(folder.Read(name), kCleaned) << name;
				EXPECT_EQ(folder.Read(stem + ".bak"), kPage) << name;
				EXPECT_FALSE(folder.Has(stem + ".tmp")) << name;
			}
		}
	}
}

// ---- The system calls, as strace sees them --------------------------------

// The program with --yes on count small pages in folder, under strace with
// options.
PipeRun RunTraced(const TempFolder& folder, int count, std::vector<std::string> options)
{
	std::vector<std::string> arguments = {"--yes"};
	for (int n = 0; n < count; ++n) {
		folder.Write(PageName(n), kPage);
		arguments.push_back(PageName(n));
	}
	Launch launch{arguments, {{"LANG", "C"}}, folder.Path().string()};
	launch.environment["ASAN_OPTIONS"] =
	    "detect_leaks=0:exitcode=" + std::to_string(kAddressSanitizerStatus);
	launch.wrapper = {FindTool("strace"), "-f", "-qq"};
	launch.wrapper.insert(launch.wrapper.end(), options.begin(), options.end());
	return RunWithoutInput(launch);
}

struct Call {
	std::string name;
	std::string line;
};

// The calls of every thread in the order they ended: a call that another
// thread's interrupted ("<unfinished ...>") is put together again where
// it resumed.
std::vector<Call> ReadTrace(const std::string& path)
{
	std::vector<Call> calls;
	std::map<std::string, std::string> unfinished;
	std::istringstream lines(ReadWholeFile(path));
	static const std::regex started("^(\\d+ +)?(([a-z_0-9]+)\\(.*?)( <unfinished \\.\\.\\.>)?$");
	static const std::regex resumed("^(\\d+ +)?<\\.\\.\\. ([a-z_0-9]+) resumed>(.*)$");
	std::smatch m;
	for (std::string line; std::getline(lines, line);) {
		if (std::regex_match(line, m, resumed)) {
			calls.push_back({m[2], unfinished[m[1]] + std::string(m[3])});
		} else if (std::regex_match(line, m, started)) {
			if (m[4].matched)
				unfinished[m[1]] = m[2];
			else
				calls.push_back({m[3], m[2]});
		}
	}
	return calls;
}

// The copies wait in groups of 64, the full group synced while the next
// fills: each copy's write-back is started and it is synced, whichever
// thread syncs it, before it takes its page's place, and no more than two
// groups of copies wait at once.
TEST(PageGroups, EveryCopyIsSyncedBeforeItsRenameAndTheGroupsAreBounded)
{
	std::string why = WhyNoStrace();
	if (!why.empty())
		GTEST_SKIP() << why;
	TempFolder folder;
	const int count = 140;
	std::string log = folder / "trace";
	PipeRun run = RunTraced(folder, count, {"-o", log, "-e",
	    "trace=openat,sync_file_range,fdatasync,fsync,rename,renameat,renameat2"});
	ExpectCleanExit(run);
	ASSERT_EQ(run.ending.status, 0) << run.output;
	for (int n = 0; n < count; ++n)
		ASSERT_EQ(folder.Read(PageName(n)), kCleaned) << PageName(n);

	static const std::regex made("\"([^\"]*\\.tmp)\", O_WRONLY\\|O_CREAT.*= (\\d+)$");
	static const std::regex onFile("^[a-z_]+\\((\\d+)[,)]");
	static const std::regex ontoPage("\"([^\"]*\\.tmp)\", [^\"]*\"[^\"]*\\.htm\"");
	std::map<std::string, std::string> copyOfFile;  // a descriptor's copy, as last opened
	// A copy's steps: 1 made, 2 write-back started, 3 written back and
	// waiting for a sync of the group, 4 synced.
	std::map<std::string, int> state;
	int waiting = 0, mostWaiting = 0, moved = 0;
	std::smatch m;
	for (const Call& c : ReadTrace(log)) {
		bool waited = c.line.find("SYNC_FILE_RANGE_WAIT_AFTER") != std::string::npos;
		if (c.name == "openat" && std::regex_search(c.line, m, made)) {
			copyOfFile[m[2]] = m[1];
			state[m[1]] = 1;
			mostWaiting = std::max(mostWaiting, ++waiting);
		} else if (c.name == "sync_file_range" && std::regex_search(c.line, m, onFile)) {
			std::string copy = copyOfFile[m[1]];
			EXPECT_EQ(state[copy], waited ? 2 : 1) << copy << ": " << c.line;
			state[copy] = waited ? 3 : 2;
		} else if ((c.name == "fdatasync" || c.name == "fsync") && std::regex_search(c.line, m, onFile)) {
			// Where the journal orders data before renames, one sync
			// commits every copy written back before it.
			std::string copy = copyOfFile[m[1]];
			EXPECT_GE(state[copy], 2) << copy << ": " << c.line;
			state[copy] = 4;
			for (auto& [other, step] : state) {
				if (step == 3)
					step = 4;
			}
		} else if (c.name.rfind("rename", 0) == 0 && std::regex_search(c.line, m, ontoPage)) {
			EXPECT_EQ(state[m[1]], 4) << "not synced before its rename: " << c.line;
			--waiting;
			++moved;
		}
	}
	EXPECT_EQ(moved, count);
	EXPECT_GT(mostWaiting, 64) << "the next group did not fill while the first was synced";
	EXPECT_LE(mostWaiting, 128);
}

// A copy of several blocks has each block's write to the disk started
// while the next is written, so that the sync before its rename waits for
// little: every block but the last is started, by its own range, after its
// write and before the sync, and the first start comes before the last
// write.
TEST(WriteBack, EachBlockOfACopyIsStartedAsTheNextIsWritten)
{
	std::string why = WhyNoStrace();
	if (!why.empty())
		GTEST_SKIP() << why;
	{
		TempFolder folder;
		folder.Write("big.htm", LargePage(std::size_t{7} << 19));
		std::string log = folder / "trace";
		Launch launch{{"--yes", "big.htm"}, {{"LANG", "C"}}, folder.Path().string()};
		// The leak check of a sanitized build cannot run under a tracer.
		launch.environment["ASAN_OPTIONS"] =
		    "detect_leaks=0:exitcode=" + std::to_string(kAddressSanitizerStatus);
		launch.wrapper = {FindTool("strace"), "-f", "-qq", "-o", log, "-e",
		    "trace=openat,write,sync_file_range,fdatasync,fsync"};
		PipeRun run = RunWithoutInput(launch);
		ExpectCleanExit(run);
		ASSERT_EQ(run.ending.status, 0) << run.output;

		static const std::regex made("\"big\\.tmp\", O_WRONLY\\|O_CREAT.*= (\\d+)$");
		static const std::regex wrote("^write\\((\\d+), .*= (\\d+)$");
		static const std::regex started("^sync_file_range\\((\\d+), (\\d+), (\\d+),");
		std::string copy = "none";
		std::vector<std::pair<long long, long long>> blocks;  // offset, size
		std::vector<std::pair<long long, long long>> starts;
		std::size_t firstStartAt = 0, lastWriteAt = 0, syncAt = 0;
		std::smatch m;
		std::vector<Call> calls = ReadTrace(log);
		for (std::size_t i = 0; i < calls.size(); ++i) {
			const Call& call = calls[i];
			if (call.name == "openat" && std::regex_search(call.line, m, made)) {
				copy = m[1];
			} else if (call.name == "write" && std::regex_search(call.line, m, wrote) && m[1] == copy) {
				long long offset = blocks.empty() ? 0 : blocks.back().first + blocks.back().second;
				blocks.emplace_back(offset, std::stoll(m[2]));
				lastWriteAt = i;
			} else if (call.name == "sync_file_range" && std::regex_search(call.line, m, started) &&
			    m[1] == copy && syncAt == 0) {
				if (std::stoll(m[3]) != 0)
					starts.emplace_back(std::stoll(m[2]), std::stoll(m[3]));
				if (firstStartAt == 0)
					firstStartAt = i;
			} else if ((call.name == "fdatasync" || call.name == "fsync") && syncAt == 0 &&
			    call.line.find("(" + copy + ")") != std::string::npos) {
				syncAt = i;
			}
		}
		ASSERT_GE(blocks.size(), 4u) << "the copy was not written in blocks";
		std::vector<std::pair<long long, long long>> allButLast(blocks.begin(), blocks.end() - 1);
		EXPECT_EQ(starts, allButLast);
		EXPECT_LT(firstStartAt, lastWriteAt);
		EXPECT_GT(syncAt, lastWriteAt);
	}
}

// Ended while the copies of a group wait (at the group's first sync, or
// at the swap of its third page, with or without a second group waiting): every page is whole, either as it was
// with no copy or backup left, or cleaned with its original as backup; the
// pages the report calls cleaned are.
// Where the limit of open files is met all the same (strace fails the open
// of one page, or the making of its copy, with EMFILE), the copies that
// wait are put in place first and the open is made again.
TEST(PageGroups, AnOpenMeetingTheLimitOfOpenFilesSettlesTheGroupFirst)
{
	std::string why = WhyNoStrace();
	if (!why.empty())
		GTEST_SKIP() << why;
	for (const char* name : {"p005.htm", "p005.tmp"}) {
		SCOPED_TRACE(name);
		TempFolder folder;
		const int count = 10;
		PipeRun run = RunTraced(folder, count, {"-o", "/dev/null", "-P", name, "-e", "trace=openat",
		    "-e", "inject=openat:error=EMFILE:when=1"});
		EXPECT_TRUE(run.ending.exited && run.ending.status == 0) << run.output;
		EXPECT_EQ(run.output.find("Too many open files"), std::string::npos) << run.output;
		for (int n = 0; n < count; ++n) {
			std::string page = PageName(n);
			std::string stem = page.substr(0, page.size() - 4);
			EXPECT_EQ(folder.Read(page), kCleaned) << page;
			EXPECT_EQ(folder.Read(stem + ".bak"), kPage) << page;
			EXPECT_FALSE(folder.Has(stem + ".tmp")) << page;
		}
	}
}

TEST(PageGroups, AnEndingSignalLeavesEveryPageOfTheGroupWhole)
{
	std::string why = WhyNoStrace();
	if (!why.empty())
		GTEST_SKIP() << why;
	const struct {
		const char* where;
		const char* injection;
		int cleaned;  // the pages whose copies took their places
		int count;
	} cases[] = {
		{"at the first sync", "fdatasync:signal=SIGTERM:when=1", 0, 10},
		{"at the third swap", "renameat2:signal=SIGTERM:when=3", 3, 10},
		// A full group and the next one's copies wait: more than fit in
		// one group are deleted.
		{"at the third swap, a second group waiting", "renameat2:signal=SIGTERM:when=3", 3, 120},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.where);
		TempFolder folder;
		const int count = c.count;
		PipeRun run = RunTraced(folder, count, {"-o", "/dev/null", "-e",
		    std::string("trace=") + std::string(c.injection).substr(0, std::string(c.injection).find(':')),
		    "-e", std::string("inject=") + c.injection});
		EXPECT_FALSE(run.ending.exited && run.ending.status == 0) << run.output;
		int cleaned = 0;
		for (int n = 0; n < count; ++n) {
			std::string name = PageName(n);
			std::string stem = name.substr(0, name.size() - 4);
			EXPECT_FALSE(folder.Has(stem + ".tmp")) << name;
			if (folder.Read(name) == kCleaned) {
				++cleaned;
				EXPECT_EQ(folder.Read(stem + ".bak"), kPage) << name;
			} else {
				EXPECT_EQ(folder.Read(name), kPage) << name;
				EXPECT_FALSE(folder.Has(stem + ".bak")) << name;
				EXPECT_EQ(run.output.find("FILE : " + name), std::string::npos)
				    << name << " is reported, but not cleaned";
			}
		}
		EXPECT_EQ(cleaned, c.cleaned);
	}
}

}  // namespace
