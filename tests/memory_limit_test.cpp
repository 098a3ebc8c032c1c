// The program under an address-space limit (RLIMIT_AS), from one too small
// to load it to one that cleans everything. Memory, the writer thread's
// stack and the span levels run out at different limits; at every one the
// run must end by the program's own hand, with each page either cleaned
// beside its backup or untouched, and every memory failure explained.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "strip/line_ends.h"
#include "filejob/system_line_ends.h"
#include "tests/support/expected_texts.h"
#include "tests/support/pages.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_folder.h"

namespace {

// What loading the program fails with when even the loader runs out.
constexpr int kLoaderFailed = 127;

struct LimitedPage {
	std::string name;
	std::string bytes;
	std::string cleaned;
};

std::string NestedSpans(std::size_t depth)
{
	std::string page;
	for (std::size_t i = 0; i < depth; ++i)
		page += "<span lang=en>\n";
	page += "deep";
	for (std::size_t i = 0; i < depth; ++i)
		page += "</span>\n";
	return page;
}

// Each "Error" line that stands for memory running out is followed by the
// line that says so.
void ExpectMemoryErrorsExplained(const std::string& output)
{
	const std::string explained = "There was not enough memory to clean the page. The file is unchanged.\n";
	for (const char* error : {"Error -2\n", "Error 12\n"}) {
		for (std::size_t at = output.find(error); at != std::string::npos; at = output.find(error, at + 1))
			EXPECT_EQ(output.compare(at + std::string(error).size(), explained.size(), explained), 0)
			    << "unexplained " << error << output.substr(at);
	}
}

#if defined(QUELLMARK_FAIL_ALLOCATION)
// The report of page in output: from its FILE line to the next one, or to
// the run's last line.
std::string ReportOf(const std::string& output, const std::string& page)
{
	std::size_t from = output.find("FILE : " + page + "\n");
	if (from == std::string::npos)
		return "";
	std::size_t to = output.find("FILE : ", from + 1);
	std::size_t stopped = output.find("\nThe run stopped:", from);
	return output.substr(from, std::min(to, stopped) - from);
}
#endif

// Memory running out while the copies of a group are put in place: one
// allocation failing, at each point of the settle in turn, and every one
// failing from there on, so that the run's last lines get no memory
// either. The run ends by its own hand; every page is cleaned beside its
// backup and reported so, or is as it was and reported unchanged; no copy
// is left at a temporary name.
TEST(MemoryLimits, AllocationsFailingWhileAGroupIsSettledLoseNoPageAndNoReport)
{
#if !defined(QUELLMARK_FAIL_ALLOCATION)
	GTEST_SKIP() << "skipped: allocations are failed through a library loaded first, which a sanitized"
	                " program's allocator must be";
#else
	// A page's own job may meet the failure too, and says so its own way.
	const std::string unchanged = "The file is unchanged.";
	// Ten pages make one group; a hundred make two, one synced while the
	// next is written, so the failure may meet a page's own job too.
	struct Round {
		int count;
		int failing;
	};
	std::vector<Round> rounds;
	for (int failing = 1; failing <= 40; ++failing)
		rounds.push_back({10, failing});
	for (int failing : {1, 7, 30})
		rounds.push_back({100, failing});
	for (const Round& round : rounds) {
		const int count = round.count;
		const int failing = round.failing;
		for (bool onward : {false, true}) {
			std::string which = std::to_string(failing) + (onward ? "+" : "");
			SCOPED_TRACE("allocations failing: " + which + ", " + std::to_string(count) + " pages");
			TempFolder folder;
			Launch launch;
			launch.folder = folder.Path().string();
			launch.arguments = {"--yes"};
			launch.environment = {{"LANG", "C"}, {"LD_PRELOAD", QUELLMARK_FAIL_ALLOCATION},
			    {"FAIL_ALLOCATION", which}};
			for (int n = 0; n < count; ++n) {
				std::string name = "p" + std::to_string(n) + ".htm";
				folder.Write(name, kPage);
				launch.arguments.push_back(name);
			}
			PipeRun run = RunWithoutInput(launch);
			ASSERT_TRUE(run.ending.exited) << "ended by signal " << run.ending.status << ":\n" << run.output;
			for (int n = 0; n < count; ++n) {
				std::string name = "p" + std::to_string(n) + ".htm";
				std::string stem = "p" + std::to_string(n);
				std::string report = ReportOf(run.output, name);
				EXPECT_FALSE(folder.Has(stem + ".tmp")) << name;
				if (folder.Read(name) == kCleaned) {
					EXPECT_EQ(folder.Read(stem + ".bak"), kPage) << name;
					EXPECT_EQ(report.find(unchanged), std::string::npos) << name << " is cleaned:\n" << run.output;
				} else {
					EXPECT_EQ(folder.Read(name), kPage) << name;
					EXPECT_FALSE(folder.Has(stem + ".bak")) << name;
					EXPECT_TRUE(report.empty() || report.find(unchanged) != std::string::npos)
					    << name << " is unchanged:\n" << run.output;
				}
			}
		}
	}
#endif
}

TEST(MemoryLimits, EveryLimitEndsTheRunByItsOwnHandAndLosesNoPage)
{
#if defined(QUELLMARK_SANITIZED)
	GTEST_SKIP() << "skipped: a sanitized program reserves more address space than any limit here";
#endif
	// Larger than one output block, so that the writer thread is wanted;
	// deeper than the span levels grow at the smallest limits.
	const std::string large = LargePage(3 * 1024 * 1024);
	const std::size_t depth = 400000;
	const std::string nested = NestedSpans(depth);
	// Each tag goes, each of its line ends comes out as the system writes
	// a bare LF.
	const std::string lineEnd = SystemLineEnds() == kKeepLineEnds ? "\n" : "\r\n";
	std::string crlfs;
	for (std::size_t i = 0; i < depth; ++i)
		crlfs += lineEnd;
	std::vector<LimitedPage> pages;
	// Small pages first, whose copies wait in a group when memory runs out.
	for (char c = 'a'; c <= 't'; ++c)
		pages.push_back({std::string(1, c) + ".htm", kPage, kCleaned});
	pages.push_back({"large.htm", large, CleanedBytes(large)});
	pages.push_back({"nested.htm", nested, crlfs + "deep" + crlfs});
	int cleanedRuns = 0;
	for (long mebibytes = 4; mebibytes <= 40; ++mebibytes) {
		SCOPED_TRACE("address space limited to " + std::to_string(mebibytes) + " MiB");
		TempFolder folder;
		Launch launch;
		launch.folder = folder.Path().string();
		launch.arguments = {"--yes"};
		for (const LimitedPage& page : pages) {
			folder.Write(page.name, page.bytes);
			launch.arguments.push_back(page.name);
		}
		launch.addressSpaceLimit = mebibytes * 1024 * 1024;
		PipeRun run = RunWithoutInput(launch);
		ASSERT_TRUE(run.ending.exited) << "ended by signal " << run.ending.status << "\n" << run.output;
		EXPECT_TRUE(run.ending.status == 0 || run.ending.status == 1 || run.ending.status == kLoaderFailed)
		    << run.ending.status << "\n" << run.output;
		ExpectMemoryErrorsExplained(run.output);
		bool allCleaned = true;
		for (const LimitedPage& page : pages) {
			std::string stem = page.name.substr(0, page.name.size() - 4);
			const std::string now = folder.Read(page.name);
			if (now == page.cleaned) {
				EXPECT_EQ(folder.Read(stem + ".bak"), page.bytes) << page.name;
			} else {
				allCleaned = false;
				EXPECT_EQ(now, page.bytes) << page.name << " is neither as it was nor cleaned";
				EXPECT_FALSE(folder.Has(stem + ".bak")) << page.name;
			}
			EXPECT_FALSE(folder.Has(stem + ".tmp")) << page.name;
		}
		cleanedRuns += allCleaned;
	}
	EXPECT_GT(cleanedRuns, 0) << "no limit was wide enough to clean the pages: the sweep tried nothing";
}

}  // namespace
