// Faults made on purpose by strace, which fails one system call of the
// program with a chosen error: a folder listing that breaks off, a lock
// taken by another run in the moment after the copy is made, attributes
// that cannot be listed. Each test skips, saying so, where strace is
// missing or may not trace.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#if defined(QUELLMARK_HAVE_LIBACL)
#include <sys/acl.h>
#endif

#include "tests/support/expected_texts.h"
#include "tests/support/pages.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

std::string Answered()
{
	return std::string(kEnglishDisclaimer) + ">Y\n\n";
}

// The program with --yes in folder, under strace failing calls as
// injection says ("getdents64:error=EIO:when=2").
PipeRun RunInjecting(const TempFolder& folder, const std::string& injection,
    std::vector<std::string> arguments)
{
	std::string call = injection.substr(0, injection.find(':'));
	arguments.insert(arguments.begin(), "--yes");
	Launch launch{arguments, {{"LANG", "C"}}, folder.Path().string()};
	// The leak checker stops the program's threads with ptrace, which a
	// traced program cannot allow.
	launch.environment["ASAN_OPTIONS"] =
	    "detect_leaks=0:exitcode=" + std::to_string(kAddressSanitizerStatus);
	launch.wrapper = {FindTool("strace"), "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + call,
	    "-e", "inject=" + injection};
	PipeRun run = RunWithoutInput(launch);
	ExpectCleanExit(run);
	return run;
}

int CountOf(const std::string& text, const std::string& part)
{
	int n = 0;
	for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
		++n;
	return n;
}

// A check of a page larger than a block counts its line scan on a thread
// of its own; where none can be started it counts on one, and says what
// a check that had the thread says.
TEST(InjectedFaults, ACheckThatCanStartNoThreadCountsOnOne)
{
	std::string why = WhyNoStrace();
	if (!why.empty())
		GTEST_SKIP() << why;
	TempFolder folder;
	folder.Write("big.htm", LargePage(std::size_t{3} << 20));
	Launch plain{{"--check", "big.htm"}, {{"LANG", "C"}}, folder.Path().string()};
	PipeRun expected = RunWithoutInput(plain);
	ASSERT_EQ(expected.ending.status, 1) << expected.output;
	Launch launch = plain;
	launch.environment["ASAN_OPTIONS"] =
	    "detect_leaks=0:exitcode=" + std::to_string(kAddressSanitizerStatus);
	launch.wrapper = {FindTool("strace"), "-f", "-qq", "-o", "/dev/null", "-e", "trace=clone,clone3",
	    "-e", "inject=clone,clone3:error=EAGAIN"};
	PipeRun run = RunWithoutInput(launch);
	ExpectCleanExit(run);
	EXPECT_EQ(run.output, expected.output);
	EXPECT_EQ(run.ending.status, 1);
}

// The listing of a large folder breaks off after its first read: the pages
// listed by then are cleaned, and the report says how many, and that the
// rest were not (not that none were).
TEST(InjectedFaults, AListingThatFailsPartWaySaysHowManyPagesWereHandled)
{
	std::string why = WhyNoStrace();
	if (!why.empty())
		GTEST_SKIP() << why;
	TempFolder folder;
	constexpr int kPages = 400;  // long names: more than one read of the listing
	for (int i = 0; i < kPages; ++i)
		folder.Write("site/" + std::to_string(1000 + i) + std::string(90, 'n') + ".htm", kPage);
	PipeRun run = RunInjecting(folder, "getdents64:error=EIO:when=2", {"site"});
	EXPECT_EQ(run.ending.status, 1);
	int handled = CountOf(run.output, "FILE : ");
	ASSERT_GT(handled, 0);
	ASSERT_LT(handled, kPages) << "the listing was read in one go";
	int cleaned = 0;
	for (const auto& [name, bytes] : folder.Contents()) {
		if (name.ends_with(".htm")) {
			cleaned += bytes == kCleaned;
		} else if (!name.ends_with("/")) {
			EXPECT_TRUE(name.ends_with(".bak")) << name;
		}
	}
	EXPECT_EQ(cleaned, handled) << "the pages not reported were changed, or the reported were not";
	EXPECT_TRUE(ContainsInOrder(run.output, {
	    "Could not read the folder site/ to its end (Input/output error). " +
	        std::to_string(handled) + " of its pages were handled; the rest were not.\n\n\n",
	    "Summary: " + std::to_string(handled) + " pages: " + std::to_string(handled) +
	        " cleaned, 0 had no language tag, 0 not cleaned.\nLanguage tags removed: " +
	        std::to_string(handled) + ".\nFolder not read: site/\n\n\n"}))
	    << run.output.substr(run.output.rfind("FILE : "));
	EXPECT_EQ(run.output.find("Its pages are not cleaned"), std::string::npos);
}

// Another run locked the new copy between its creation and this run's
// lock (it found the file unlocked, and deletes it): the report says so,
// not that the other run holds a copy that may not exist.
TEST(InjectedFaults, ACopyThatLosesTheLockRaceSaysWhatHappened)
{
	std::string why = WhyNoStrace();
	if (!why.empty())
		GTEST_SKIP() << why;
	TempFolder folder;
	folder.Write("page.htm", kPage);
	PipeRun run = RunInjecting(folder, "flock:error=EAGAIN:when=1", {"page.htm"});
	EXPECT_EQ(run.ending.status, 1);
	EXPECT_EQ(run.output, Answered() + Job("page.htm",
	    "Another run took page.tmp over as this run made it; the file is unchanged."));
	EXPECT_EQ(folder.Read("page.htm"), kPage);
	EXPECT_FALSE(folder.Has("page.bak"));
}

// The page's attributes cannot be listed: its access list and attributes
// are not known, the report names both, and the copy is its owner's alone
// (a list entry that kept one member of the group out must not turn into
// the group's rights).
TEST(InjectedFaults, AttributesThatCannotBeListedAreNamedAndTheCopyIsTheOwnersAlone)
{
	std::string why = WhyNoStrace();
	if (!why.empty())
		GTEST_SKIP() << why;
	TempFolder folder;
	folder.Write("page.htm", kPage);
	const std::string path = folder / "page.htm";
	ASSERT_EQ(chmod(path.c_str(), 0664), 0);
#if defined(QUELLMARK_HAVE_LIBACL)
	acl_t acl = acl_from_text("user::rw-,user:65534:---,group::rw-,mask::rw-,other::r--");
	ASSERT_NE(acl, nullptr);
	acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl);  // where the file system keeps lists
	acl_free(acl);
#endif
	PipeRun run = RunInjecting(folder, "flistxattr:error=EIO", {"page.htm"});
	EXPECT_EQ(run.ending.status, 0);
	EXPECT_EQ(run.output, Answered() + Job("page.htm", "1 tags have been removed.\n"
	    "The cleaned copy could not keep the file's access control list (Input/output error).\n"
	    "The cleaned copy could not keep the file's extended attributes (Input/output error)."));
	EXPECT_EQ(folder.Read("page.htm"), kCleaned);
	struct stat copy;
	ASSERT_EQ(stat(path.c_str(), &copy), 0);
	EXPECT_EQ(copy.st_mode & 0777, 0600u);
}

#if defined(QUELLMARK_HAVE_LIBACL)
// The folder's default list, which the new copy took on, cannot be taken
// off it (fremovexattr fails): the report names the list, and the copy's
// group bits, which are the list's mask, go rather than open the copy to
// the users the list names.
TEST(InjectedFaults, AnInheritedListThatCannotBeRemovedClosesTheCopysGroupBits)
{
	std::string why = WhyNoStrace();
	if (!why.empty())
		GTEST_SKIP() << why;
	TempFolder folder;
	acl_t defaults = acl_from_text("user::rwx,user:65534:rwx,group::r-x,mask::rwx,other::---");
	ASSERT_NE(defaults, nullptr);
	int set = acl_set_file(folder.Path().c_str(), ACL_TYPE_DEFAULT, defaults);
	acl_free(defaults);
	if (set != 0)
		GTEST_SKIP() << "skipped: the tests' file system keeps no access lists";
	folder.Write("page.htm", kPage);
	const std::string path = folder / "page.htm";
	ASSERT_EQ(removexattr(path.c_str(), "system.posix_acl_access"), 0);
	ASSERT_EQ(chmod(path.c_str(), 0640), 0);
	PipeRun run = RunInjecting(folder, "fremovexattr:error=EIO", {"page.htm"});
	EXPECT_EQ(run.output, Answered() + Job("page.htm", "1 tags have been removed.\n"
	    "The cleaned copy could not keep the file's access control list (Input/output error)."));
	EXPECT_EQ(folder.Read("page.htm"), kCleaned);
	struct stat copy;
	ASSERT_EQ(stat(path.c_str(), &copy), 0);
	EXPECT_EQ(copy.st_mode & 0777, 0600u) << "the mask lets the listed user read the copy";
}
#endif

}  // namespace
