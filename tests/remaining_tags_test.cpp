// Language tags that the line scan leaves in a page it cleaned or found
// clean: the scan's flag that such a page needs counting, the count line a
// job adds, the cleaning again from the original, and the check that a
// backup is a page's original. Each is held against the whole-tag model.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "filejob/backup_origin.h"
#include "filejob/backup_standing.h"
#include "filejob/clean_job.h"
#include "filejob/system_line_ends.h"
#include "tests/support/memory_stream.h"
#include "tests/support/pages.h"
#include "tests/support/strip_model.h"
#include "tests/support/tag_model.h"
#include "tests/support/temp_folder.h"

namespace {

// ---- The scan's flag ----------------------------------------------------------

// Fragments that make every way a span tag can stand beside, across or
// inside what the line scan cuts: whitespace of each kind after "<span",
// "<", "<s", "<sp" and "<spa" right before a cut, comments, quotes.
const char* const kFragments[] = {
	"<span lang=a>", "<SPAN LANG=b>", "<span lang=c>", "</span>", "</SPAN>", "</span>", "<span", "<sp",
	"<spa", "<s", "<", "an", "pan", "n", " ", "\t", "\f", "\r\n", "\n", "\r", "lang=c>", "LANG='d'>",
	"style=x", "class=\"y\"", ">", "=", "<span style=x lang=y>", "<span\nlang=z>", "<span\r\n lang=q>",
	"<b>", "<!--", "-->", "<script>", "</script>", "'", "/", "text", "\x82\xa0", "<span title=\"",
	"\"", "<span style='a:b'>", "<span class=\"x\">", "'>", "\">", "<span lang=a\">", "<span lang=b'>",
};

// Fewer fragments, for the cuts inside a span tag's quoted value that
// change where its quotes end.
const char* const kQuoteFragments[] = {
	"<span title=\"", "<span style='", "<span lang=a\">", "<span lang=b'>", "\"", "'", " ", "lang=c>", ">",
	"x", "</span>",
};

template <std::size_t Count>
std::string RandomPage(std::mt19937* random, const char* const (&fragments)[Count])
{
	std::uniform_int_distribution<std::size_t> length(1, 10);
	std::uniform_int_distribution<std::size_t> pick(0, Count - 1);
	std::string page;
	for (std::size_t n = length(*random); n > 0; --n)
		page += fragments[pick(*random)];
	return page;
}

// A copy from which the whole-tag scan still removes a tag is never left
// unflagged: the flag is what sends a page to be counted at all.
TEST(OtherSpanForm, FlaggedWheneverTheWholeTagModelStillRemovesATag)
{
	std::mt19937 random(20261224);
	int remaining = 0;
	for (int i = 0; i < 100000; ++i) {
		std::string page = i % 2 == 0 ? RandomPage(&random, kFragments) : RandomPage(&random, kQuoteFragments);
		StripRun run = RunStrip(page);
		if (run.result != 0)
			continue;
		TagModelRun model = ModelStripTags(run.output);
		if (model.result != 0 || model.removed == 0)
			continue;
		++remaining;
		ASSERT_TRUE(run.stop.otherSpanForm) << "not flagged, yet " << model.removed
		                                    << " tags remain in the copy of: " << testing::PrintToString(page);
	}
	// The fragments must keep making such pages, or the test shows nothing.
	EXPECT_GT(remaining, 1000);
}

// The same where a tag read whole goes on over pieces and the reader's
// window moves on inside it: read in small blocks, with lines enough after
// the fragments, the window moves on at nearly every piece end.
TEST(OtherSpanForm, FlaggedAlsoWhereTheWindowMovesOnInsideATag)
{
	const std::string longLine = "\r\n" + std::string(4000, 'x') + "\r\n";
	const std::string tail = "\r\n" + std::string(9000, 'y') + "\r\n";
	const char* const fragments[] = {
		"<span title=\"", "<span style='", "<span lang=a\">", "<span lang=b'>", "\"", "'", " ", "lang=c>",
		">", "x", "</span>", "\r\n", longLine.c_str(), longLine.c_str(),
	};
	std::mt19937 random(24122026);
	int remaining = 0;
	for (int i = 0; i < 12000; ++i) {
		std::string fragmentsPart = RandomPage(&random, fragments);
		std::string page = fragmentsPart + tail;
		StripRun run = RunStrip(page, 16);
		if (run.result != 0)
			continue;
		TagModelRun model = ModelStripTags(run.output);
		if (model.result != 0 || model.removed == 0)
			continue;
		++remaining;
		ASSERT_TRUE(run.stop.otherSpanForm) << "not flagged, yet " << model.removed << " tags remain in the copy"
		                                    << " of: " << testing::PrintToString(fragmentsPart) << " and the tail";
	}
	EXPECT_GT(remaining, 100);
}

// The flag costs a count only where a span tag of another form stands:
// the plain pages a line-rule editor writes are not flagged.
TEST(OtherSpanForm, ShapesThatNeedNoCount)
{
	const struct {
		const char* page;
		bool flagged;
	} cases[] = {
		{"<p><span lang=en>a</span></p>\r\n", false},
		{"<b><span lang=en>a</span></b><i><span lang=ja>b</span></i>\r\n", false},
		{"<span>a</span><spanner lang=x>b</span>\r\n", false},
		{"<p>no span at all</p>\r\n", false},
		{"<span class=x>a</span><span style=\"a:b\" title='c>d'>e</span>\r\n", false},
		{"<span class=x lang=ja>a</span>\r\n", true},
		{"<span title='>' lang=ja>a</span>\r\n", true},
		{"<span class=x\r\n", false},
		{"<span title=\"<span lang=a\">x lang=y>\"a\" lang=z>b</span>\r\n", true},
		{"<span\r\nlang=x>a</span>\r\n", true},
		{"<span\tlang=x>a</span>\r\n", true},
		{"<sp<span lang=a>an class=x>b</span>\r\n", true},
	};
	for (const auto& c : cases) {
		StripRun run = RunStrip(c.page);
		EXPECT_EQ(run.result, 0) << c.page;
		EXPECT_EQ(run.stop.otherSpanForm, c.flagged) << testing::PrintToString(c.page);
	}
}

// ---- The job's count line and the cleaning from the original ---------------------

// A line of more than 4,095 bytes whose span tag with lang after style
// stands across the first piece's end.
std::string TagAcrossAPiece()
{
	std::string line = "<p>" + std::string(4080, 'x');
	line += "<span style='color:red' lang=EN-US>a</span><span lang=ja>b</span></p>\r\n";
	return line;
}

struct RemainCase {
	const char* name;
	std::string page;
	bool remain = true;  // the model still removes tags after the line scan
};

void PrintTo(const RemainCase& value, std::ostream* out)
{
	*out << value.name;
}

class TagsLeft : public testing::TestWithParam<RemainCase> {};

// The line scan's report, then the count the whole-tag model gives for the
// page as it now stands (no line where it gives none). Cleaned once more
// from its backup with the whole-tag scan, the page is what the model makes
// of the original, and the backup still holds the original.
TEST_P(TagsLeft, CountedAsThePageNowStandsAndCleanedFromTheOriginal)
{
	const RemainCase& c = GetParam();
	TempFolder folder;
	folder.Write("p.htm", c.page);
	const std::string path = folder / "p.htm";
	ModelRun lines = ModelStrip(c.page);
	ASSERT_EQ(lines.result, 0);
	const std::string afterLines = lines.removed > 0 ? CleanedBytes(c.page) : c.page;
	EXPECT_EQ(TagsLeftLine(afterLines).empty(), !c.remain);
	const std::string said = CaptureJob(path);
	const std::string countLine = lines.removed > 0 ? std::to_string(lines.removed) + " tags have been removed.\n"
	                                                : std::string("No tag has been removed.\n");
	EXPECT_EQ(said, "FILE : " + path + "\n" + countLine + TagsLeftLine(afterLines) + "\n\n");
	EXPECT_EQ(folder.Read("p.htm"), afterLines);
	if (lines.removed == 0)
		return;
	EXPECT_EQ(folder.Read("p.bak"), c.page);

	TagModelRun whole = ModelStripTags(c.page, SystemLineEnds());
	ASSERT_EQ(whole.result, 0);
	ASSERT_TRUE(IsOriginalOf((folder / "p.bak").c_str(), path.c_str()));
	JobOptions again;
	again.wholeTags = true;
	const std::string backup = folder / "p.bak";
	again.original = backup.c_str();
	EXPECT_EQ(CaptureJob(path, again),
	    "FILE : " + path + "\n" + std::to_string(whole.removed) + " tags have been removed.\n\n\n");
	EXPECT_EQ(folder.Read("p.htm"), whole.written);
	EXPECT_EQ(folder.Read("p.bak"), c.page);
	EXPECT_FALSE(folder.Has("p.tmp"));
}

INSTANTIATE_TEST_SUITE_P(Pages, TagsLeft,
    testing::Values(
        RemainCase{"WrappedAfterSpan",
            "<p><span lang=en>a</span><span\r\nlang=ja>b</span><span\r\n lang=fr>c</span></p>\r\n"},
        RemainCase{"LangAfterStyle",
            "<p><span lang=en>a</span><span style='x:y' lang=ja>b<span lang=fr>c</span></span></p>\r\n"},
        RemainCase{"TabAfterSpan", "<span lang=en>a</span><span\tlang=ja>b</span>\r\n"},
        RemainCase{"AcrossA4095BytePiece", TagAcrossAPiece()},
        RemainCase{"CutJoinsASpanTag", "<p><sp<span lang=a>an lang=b>t</span></span></p>\r\n"},
        RemainCase{"BareLineFeeds", "<span lang=en>a</span>\n<span\nlang=ja>b</span>\n"},
        RemainCase{"NoTagForTheLineRule", "<p><span\r\nlang=ja>b</span></p>\r\n"},
        // None remain: no line.
        RemainCase{"OnlyLineRuleTags", "<p><span lang=en>a</span><b><span lang=ja>b</span></b></p>\r\n", false},
        RemainCase{"OtherSpansWithoutLang", "<span lang=en>a</span><span class=x>b</span>\r\n", false},
        RemainCase{"LangSpanInAComment", "<span lang=en>a</span><!-- <span style=x lang=y>b</span> -->\r\n", true},
        RemainCase{"PlainPage", "<p>nothing here</p>\r\n", false}),
    [](const testing::TestParamInfo<RemainCase>& info) { return std::string(info.param.name); });

// ---- Is a backup the page's original ---------------------------------------------

struct OriginCase {
	const char* name;
	std::string backup;
	std::string page;
	bool original;
};

void PrintTo(const OriginCase& value, std::ostream* out)
{
	*out << value.name;
}

class BackupOrigin : public testing::TestWithParam<OriginCase> {};

TEST_P(BackupOrigin, OneScanOfTheBackupGivesExactlyThePage)
{
	const OriginCase& c = GetParam();
	TempFolder folder;
	folder.Write("p.bak", c.backup);
	folder.Write("p.htm", c.page);
	EXPECT_EQ(IsOriginalOf((folder / "p.bak").c_str(), (folder / "p.htm").c_str()), c.original);
}

const std::string kWrapped = "<span lang=en>a</span><span\r\nlang=ja>b</span>\r\n";
// Larger than the blocks both are read in, with a tag in every tenth line.
const std::string kLarge = LargePage(3 << 20);

std::string ChangedAt(std::string text, std::size_t at)
{
	text[at] = text[at] == 'x' ? 'y' : 'x';
	return text;
}

INSTANTIATE_TEST_SUITE_P(Pairs, BackupOrigin,
    testing::Values(
        OriginCase{"LineScan", kWrapped, "a<span\r\nlang=ja>b</span>\r\n", true},
        OriginCase{"WholeTagScan", kWrapped, "ab\r\n", true},
        OriginCase{"BareLineFeedsComeOutAsCrLf", "<span lang=x>a</span>\nb\n", "a\r\nb\r\n", true},
        OriginCase{"UnchangedCopy", "<p>x</p>\r\n", "<p>x</p>\r\n", true},
        OriginCase{"EditedByHand", kWrapped, "ab!\r\n", false},
        OriginCase{"PageLonger", kWrapped, "ab\r\n\r\n", false},
        OriginCase{"PageShorter", kWrapped, "ab\r", false},
        OriginCase{"EmptyPage", kWrapped, "", false},
        OriginCase{"BackupNoScanCleans", "<span lang=x title='a", "", false},
        OriginCase{"LargeEqual", kLarge, CleanedBytes(kLarge), true},
        OriginCase{"LargeLastByteDiffers", kLarge,
            CleanedBytes(kLarge).substr(0, CleanedBytes(kLarge).size() - 1) + "\r", false},
        OriginCase{"LargeDiffersInTheSecondBlock", kLarge, ChangedAt(CleanedBytes(kLarge), (1 << 20) + 77),
            false}),
    [](const testing::TestParamInfo<OriginCase>& info) { return std::string(info.param.name); });

TEST(BackupOrigin, MissingFilesAreNoOriginal)
{
	TempFolder folder;
	folder.Write("p.htm", "ab\r\n");
	folder.Write("q.bak", kWrapped);
	EXPECT_FALSE(IsOriginalOf((folder / "p.bak").c_str(), (folder / "p.htm").c_str()));
	EXPECT_FALSE(IsOriginalOf((folder / "q.bak").c_str(), (folder / "q.htm").c_str()));
}

// ---- One answer for every verb: may the backup stand, and is it the original

struct VerdictCase {
	const char* name;
	bool original;     // the backup, cleaned, gives the page
	bool wider;        // the backup gives rights the page does not
	bool readRefused;  // the run's question, which reads a refused backup too
	OriginalVerdict verdict;
};

void PrintTo(const VerdictCase& value, std::ostream* out)
{
	*out << value.name;
}

class OriginalVerdicts : public testing::TestWithParam<VerdictCase> {};

TEST_P(OriginalVerdicts, StandingThenContent)
{
	const VerdictCase& c = GetParam();
	TempFolder folder;
	folder.Write("p.htm", "ab\r\n");
	folder.Write("p.bak", c.original ? kWrapped : "<span lang=en>x</span>\r\n");
	namespace fs = std::filesystem;
	fs::permissions(folder.Path() / "p.htm", fs::perms::owner_read | fs::perms::owner_write);
	fs::permissions(folder.Path() / "p.bak", fs::perms::owner_read | fs::perms::owner_write |
	    (c.wider ? fs::perms::others_read : fs::perms::none));
	std::string backup = folder / "p.bak";
	std::string page = folder / "p.htm";
	if (c.wider && JudgeBackupStanding(backup.c_str(), page.c_str()) == kBackupMayStand)
		GTEST_SKIP() << "this system keeps no permission bits a backup could widen";
	OriginalQuestion question{.readRefused = c.readRefused, .pageStamp = nullptr, .backupStamp = nullptr};
	BackupStanding standing = kBackupNotInspected;
	EXPECT_EQ(JudgeOriginal(backup.c_str(), page.c_str(), question, &standing), c.verdict);
	EXPECT_EQ(standing, c.wider ? kBackupWiderMode : kBackupMayStand);
}

INSTANTIATE_TEST_SUITE_P(Backups, OriginalVerdicts,
    testing::Values(
        VerdictCase{"Original", true, false, false, kIsOriginal},
        VerdictCase{"OriginalAskedByTheRun", true, false, true, kIsOriginal},
        VerdictCase{"Other", false, false, false, kNotOriginal},
        VerdictCase{"OtherAskedByTheRun", false, false, true, kNotOriginal},
        VerdictCase{"WiderOriginalUnread", true, true, false, kRefusedUnread},
        VerdictCase{"WiderOtherUnread", false, true, false, kRefusedUnread},
        VerdictCase{"WiderOriginalAskedByTheRun", true, true, true, kRefusedOriginal},
        VerdictCase{"WiderOtherAskedByTheRun", false, true, true, kNotOriginal}),
    [](const testing::TestParamInfo<VerdictCase>& info) { return std::string(info.param.name); });

// The retry's question stamps the page first; a page that is gone has no
// original, and its backup is not judged.
TEST(OriginalVerdicts, PageStampedBeforeTheBackupIsRead)
{
	TempFolder folder;
	folder.Write("p.htm", "ab\r\n");
	folder.Write("p.bak", kWrapped);
	std::string backup = folder / "p.bak";
	std::string page = folder / "p.htm";
	FileStamp stamp{};
	OriginalQuestion question{.readRefused = false, .pageStamp = &stamp, .backupStamp = nullptr};
	BackupStanding standing = kBackupNotInspected;
	EXPECT_EQ(JudgeOriginal(backup.c_str(), page.c_str(), question, &standing), kIsOriginal);
	FileStamp now{};
	ASSERT_EQ(StampFile(page.c_str(), &now), 0);
	EXPECT_TRUE(IsSameFile(stamp.id, now.id));
	EXPECT_EQ(stamp.size, now.size);
	std::string gone = folder / "q.htm";
	EXPECT_EQ(JudgeOriginal(backup.c_str(), gone.c_str(), question, &standing), kNotOriginal);
	EXPECT_EQ(standing, kBackupMayStand);
}

// Restore's question: a backup written anew since its stamp was taken is
// not the one compared, even where it still cleans to the page.
TEST(OriginalVerdicts, BackupChangedSinceItsStampIsNoOriginal)
{
	TempFolder folder;
	folder.Write("p.htm", "ab\r\n");
	folder.Write("p.bak", kWrapped);
	std::string backup = folder / "p.bak";
	std::string page = folder / "p.htm";
	FileStamp stamp{};
	ASSERT_EQ(StampFile(backup.c_str(), &stamp), 0);
	OriginalQuestion question{.readRefused = false, .pageStamp = nullptr, .backupStamp = &stamp};
	BackupStanding standing = kBackupNotInspected;
	EXPECT_EQ(JudgeOriginal(backup.c_str(), page.c_str(), question, &standing), kIsOriginal);
	folder.Write("p.bak", "<span lang=fr>ab</span>\r\n");
	EXPECT_EQ(JudgeOriginal(backup.c_str(), page.c_str(), question, &standing), kNotOriginal);
	question.backupStamp = nullptr;
	EXPECT_EQ(JudgeOriginal(backup.c_str(), page.c_str(), question, &standing), kIsOriginal);
}

}  // namespace
