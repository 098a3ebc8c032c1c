// The line diff against the length of a longest common subsequence found
// by plain dynamic programming, and the unified diff read back by a small
// applier of its own: what the hunks say must turn the old text into the
// new one, context and deleted lines matching the old text where they stand.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "diff/line_diff.h"
#include "diff/unified_diff.h"

namespace {

using namespace std::string_literals;

std::vector<std::string> Lines(const std::string& text)
{
	std::vector<std::string> lines;
	for (const TextLine& line : SplitLines(text.data(), text.size()))
		lines.emplace_back(line.bytes, line.size);
	return lines;
}

std::size_t CommonLength(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
	std::vector<std::vector<std::size_t>> best(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
	for (std::size_t i = 1; i <= a.size(); ++i) {
		for (std::size_t j = 1; j <= b.size(); ++j)
			best[i][j] = a[i - 1] == b[j - 1] ? best[i - 1][j - 1] + 1 : std::max(best[i - 1][j], best[i][j - 1]);
	}
	return best[a.size()][b.size()];
}

// The edits turn a into b, and there are no more of them than a longest
// common subsequence leaves.
void ExpectShortestScript(const std::string& oldText, const std::string& newText)
{
	std::vector<TextLine> a = SplitLines(oldText.data(), oldText.size());
	std::vector<TextLine> b = SplitLines(newText.data(), newText.size());
	LineEdits edits = DiffLines(a, b);
	ASSERT_EQ(edits.deleted.size(), a.size());
	ASSERT_EQ(edits.inserted.size(), b.size());
	std::vector<std::string> keptA;
	std::vector<std::string> keptB;
	std::size_t marks = 0;
	for (std::size_t i = 0; i < a.size(); ++i) {
		if (edits.deleted[i])
			++marks;
		else
			keptA.emplace_back(a[i].bytes, a[i].size);
	}
	for (std::size_t j = 0; j < b.size(); ++j) {
		if (edits.inserted[j])
			++marks;
		else
			keptB.emplace_back(b[j].bytes, b[j].size);
	}
	EXPECT_EQ(keptA, keptB) << "unmarked lines do not pair up";
	std::size_t common = CommonLength(Lines(oldText), Lines(newText));
	EXPECT_EQ(marks, a.size() + b.size() - 2 * common) << "not a shortest script";
}

void Append(void* context, const char* bytes, std::size_t size)
{
	static_cast<std::string*>(context)->append(bytes, size);
}

std::string Diff(const std::string& name, const std::string& oldText, const std::string& newText)
{
	std::string out;
	WriteUnifiedDiff(name.c_str(), oldText.data(), oldText.size(), newText.data(), newText.size(),
	    DiffSink{Append, &out});
	return out;
}

// Reads the diff's lines as patch would: a line of the diff ends at its LF;
// "\ No newline at end of file" takes the LF off the line before it.
std::vector<std::string> DiffLinesOf(const std::string& diff)
{
	std::vector<std::string> lines;
	std::size_t at = 0;
	while (at < diff.size()) {
		std::size_t end = diff.find('\n', at);
		end = end == std::string::npos ? diff.size() : end + 1;
		std::string line = diff.substr(at, end - at);
		if (line == "\\ No newline at end of file\n") {
			if (!lines.empty() && !lines.back().empty() && lines.back().back() == '\n')
				lines.back().pop_back();
		} else {
			lines.push_back(line);
		}
		at = end;
	}
	return lines;
}

long Number(const std::string& text, std::size_t* at)
{
	long value = 0;
	while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9')
		value = value * 10 + (text[(*at)++] - '0');
	return value;
}

// "-start[,count]" at *at, as the header gives it.
void ReadRange(const std::string& header, std::size_t* at, long* start, long* count)
{
	++*at;  // '-' or '+'
	*start = Number(header, at);
	*count = 1;
	if (*at < header.size() && header[*at] == ',') {
		++*at;
		*count = Number(header, at);
	}
}

// Applies the diff to the old text; fails the test where the diff does not
// fit it. The hunks' counts must be what their lines hold.
std::string Apply(const std::string& diff, const std::string& oldText)
{
	std::vector<std::string> lines = DiffLinesOf(diff);
	std::vector<std::string> old = Lines(oldText);
	std::string result;
	std::size_t next = 0;  // the next old line not yet copied
	std::size_t k = 2;
	while (k < lines.size()) {
		const std::string& header = lines[k++];
		EXPECT_EQ(header.rfind("@@ -", 0), 0u) << header;
		std::size_t at = 3;
		long oldStart, oldCount, newStart, newCount;
		ReadRange(header, &at, &oldStart, &oldCount);
		++at;
		ReadRange(header, &at, &newStart, &newCount);
		std::size_t first = static_cast<std::size_t>(oldCount == 0 ? oldStart : oldStart - 1);
		EXPECT_GE(first, next) << "hunks overlap or go back";
		while (next < first && next < old.size())
			result += old[next++];
		long seenOld = 0;
		long seenNew = 0;
		while (k < lines.size() && lines[k].rfind("@@", 0) != 0) {
			const std::string& line = lines[k++];
			std::string body = line.substr(1);
			if (line[0] == '+') {
				result += body;
				++seenNew;
				continue;
			}
			EXPECT_TRUE(line[0] == ' ' || line[0] == '-') << line;
			EXPECT_LT(next, old.size());
			if (next < old.size()) {
				EXPECT_EQ(body, old[next]) << "line " << next + 1;
			}
			++next;
			++seenOld;
			if (line[0] == ' ') {
				result += body;
				++seenNew;
			}
		}
		EXPECT_EQ(seenOld, oldCount) << header;
		EXPECT_EQ(seenNew, newCount) << header;
	}
	while (next < old.size())
		result += old[next++];
	return result;
}

struct DiffCase {
	const char* name;
	std::string oldText;
	std::string newText;
	std::string diff;  // the whole expected diff of "p.htm"
};

void PrintTo(const DiffCase& value, std::ostream* out)
{
	*out << value.name;
}

std::string Numbered(int from, int to, const char* end = "\r\n")
{
	std::string text;
	for (int i = from; i <= to; ++i)
		text += "line " + std::to_string(i) + end;
	return text;
}

class UnifiedDiff : public testing::TestWithParam<DiffCase> {};

TEST_P(UnifiedDiff, IsWrittenAsPatchReadsIt)
{
	const DiffCase& c = GetParam();
	std::string diff = Diff("p.htm", c.oldText, c.newText);
	EXPECT_EQ(diff, c.diff);
	EXPECT_EQ(Apply(diff, c.oldText), c.newText);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnifiedDiff, testing::Values(
	DiffCase{"equal texts give no diff", "a\r\nb\r\n", "a\r\nb\r\n", ""},
	DiffCase{"a change with three lines of context, CR LF kept",
	    Numbered(1, 9), Numbered(1, 4) + "line 5 cleaned\r\n" + Numbered(6, 9),
	    "--- p.htm\n+++ p.htm\n@@ -2,7 +2,7 @@\n"
	    " line 2\r\n line 3\r\n line 4\r\n-line 5\r\n+line 5 cleaned\r\n line 6\r\n line 7\r\n line 8\r\n"},
	DiffCase{"changes six lines apart share a hunk",
	    Numbered(1, 8), "x\r\n" + Numbered(2, 7) + "y\r\n",
	    "--- p.htm\n+++ p.htm\n@@ -1,8 +1,8 @@\n-line 1\r\n+x\r\n"
	    " line 2\r\n line 3\r\n line 4\r\n line 5\r\n line 6\r\n line 7\r\n-line 8\r\n+y\r\n"},
	DiffCase{"changes seven lines apart get a hunk each",
	    Numbered(1, 9), "x\r\n" + Numbered(2, 8) + "y\r\n",
	    "--- p.htm\n+++ p.htm\n@@ -1,4 +1,4 @@\n-line 1\r\n+x\r\n line 2\r\n line 3\r\n line 4\r\n"
	    "@@ -6,4 +6,4 @@\n line 6\r\n line 7\r\n line 8\r\n-line 9\r\n+y\r\n"},
	DiffCase{"lines only deleted: the new range is empty and starts at the line before",
	    "a\r\n", "",
	    "--- p.htm\n+++ p.htm\n@@ -1 +0,0 @@\n-a\r\n"},
	DiffCase{"a last line without LF, changed",
	    "a\r\nb <span lang=x>c</span>", "a\r\nb c",
	    "--- p.htm\n+++ p.htm\n@@ -1,2 +1,2 @@\n a\r\n-b <span lang=x>c</span>\n"
	    "\\ No newline at end of file\n+b c\n\\ No newline at end of file\n"},
	DiffCase{"a last line without LF as context",
	    "<span lang=x>a</span>\r\nz", "a\r\nz",
	    "--- p.htm\n+++ p.htm\n@@ -1,2 +1,2 @@\n-<span lang=x>a</span>\r\n+a\r\n z\n"
	    "\\ No newline at end of file\n"},
	DiffCase{"bare LFs that become CR LF change every line",
	    "a\nb\n", "a\r\nb\r\n",
	    "--- p.htm\n+++ p.htm\n@@ -1,2 +1,2 @@\n-a\n-b\n+a\r\n+b\r\n"},
	DiffCase{"a lone CR is no line end",
	    "a\rb <span lang=x>c</span>\r\n", "a\rb c\r\n",
	    "--- p.htm\n+++ p.htm\n@@ -1 +1 @@\n-a\rb <span lang=x>c</span>\r\n+a\rb c\r\n"},
	DiffCase{"bytes as they are: Shift-JIS, NUL, '%'",
	    "\x83\x5c<span lang=ja>%s\0</span>\r\n"s, "\x83\x5c%s\0\r\n"s,
	    "--- p.htm\n+++ p.htm\n@@ -1 +1 @@\n-\x83\x5c<span lang=ja>%s\0</span>\r\n+\x83\x5c%s\0\r\n"s}));

struct NameCase {
	const char* name;
	const char* header;  // the "--- " line
};

// Names as patch -p0 reads them back.
TEST(UnifiedDiffNames, AreWrittenSoPatchFindsTheFile)
{
	const NameCase cases[] = {
		{"site/index.htm", "--- site/index.htm\n"},
		{"site\\\x83\x5c.htm", "--- site\\\x83\x5c.htm\n"},
		{"my page.htm", "--- my page.htm\t\n"},
		{"a\tb \"c\".htm", "--- \"a\\011b \\\"c\\\".htm\"\n"},
		{"back\\slash\n.htm", "--- \"back\\\\slash\\012.htm\"\n"},
	};
	for (const NameCase& c : cases) {
		std::string diff = Diff(c.name, "a\n", "b\n");
		std::string first = diff.substr(0, diff.find('\n') + 1);
		EXPECT_EQ(first, c.header) << c.name;
		EXPECT_EQ(diff.substr(first.size(), first.size()), "+++" + first.substr(3)) << c.name;
	}
}

// Random texts of few distinct lines, so that many lines match in many
// ways: the script is valid and shortest, and the diff applies.
TEST(LineDiff, RandomTextsGiveShortestScriptsAndDiffsThatApply)
{
	std::mt19937 random(20);
	const char* const kinds[] = {"a\r\n", "b\r\n", "c\n", "<span lang=x>d</span>\r\n", "e"};
	for (int round = 0; round < 400; ++round) {
		std::string texts[2];
		for (std::string& text : texts) {
			int lines = static_cast<int>(random() % 30);
			for (int i = 0; i < lines; ++i)
				text += kinds[random() % 4];
			if (random() % 3 == 0)
				text += kinds[4];  // a last line without LF
		}
		SCOPED_TRACE(testing::Message() << "round " << round);
		ExpectShortestScript(texts[0], texts[1]);
		EXPECT_EQ(Apply(Diff("p.htm", texts[0], texts[1]), texts[0]), texts[1]);
	}
}

// A line that only one text has pairs with nothing: it is taken out before
// the search, which must still find the shortest script around it.
TEST(LineDiff, LinesFoundInOneTextOnlyAreEditsAroundTheShortestScript)
{
	ExpectShortestScript("a\nx\nb\ny\nc\n", "c\nb\nz\na\n");
	ExpectShortestScript("a\nb\nc\n", "d\ne\nf\n");
	ExpectShortestScript("", "a\nb\n");
	ExpectShortestScript("a\nb\n", "");
}

// A long page whose every line changed, as bare LFs becoming CR LF make
// it, is marked without a search over all its lines.
TEST(LineDiff, EveryLineChangedInALongText)
{
	std::string oldText = Numbered(1, 200000, "\n");
	std::string newText = Numbered(1, 200000);
	std::vector<TextLine> a = SplitLines(oldText.data(), oldText.size());
	std::vector<TextLine> b = SplitLines(newText.data(), newText.size());
	LineEdits edits = DiffLines(a, b);
	EXPECT_EQ(std::count(edits.deleted.begin(), edits.deleted.end(), 1), 200000);
	EXPECT_EQ(std::count(edits.inserted.begin(), edits.inserted.end(), 1), 200000);
}

}  // namespace
