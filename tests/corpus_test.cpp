// Cleans every real page of the corpus and checks what an independent
// reader would trust: the result is the page with exactly the removed tags
// taken out, the previous content is the backup byte for byte, and a page
// without language tags is left exactly as it was.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

struct CorpusPage {
	std::string file;
	int languageTags;  // occurrences of "<span lang=", any case
};

std::vector<CorpusPage> ReadManifest(const fs::path& folder)
{
	std::vector<CorpusPage> pages;
	std::ifstream manifest(folder / "MANIFEST.tsv");
	std::string row;
	std::getline(manifest, row);  // the header
	while (std::getline(manifest, row)) {
		std::vector<std::string> columns;
		std::stringstream fields(row);
		for (std::string column; std::getline(fields, column, '\t');)
			columns.push_back(column);
		if (columns.size() >= 8)
			pages.push_back({columns[0], std::stoi(columns[7])});
	}
	return pages;
}

// Pages whose language tags go on in the next line, or that the 4,095-byte
// reads split inside a tag: those runs fail with -1 and leave the page.
const std::set<std::string> kPagesThatFail = {
	"cwps98/yaw/new_page_1.htm",
	"cwps98/yaw/new_page_2.htm",
	"miraiken/before2013/20120515index.html",
	"miraiken/before2013/Circle020021.html",
	"miraiken/before2013/Circle_march1.html",
	"miraiken/before2013/Contents09.html",
	"miraiken/before2013/Contents09_13.html",
	"miraiken/before2013/access.html",
	"miraiken/before2013/announce_g001.html",
	"miraiken/before2013/link.html",
	"miraiken/before2013/staff.html",
	"miraiken/before2013/unused_html/Circle02001.html",
	"miraiken/before2013/unused_html/Circle04012.html",
};

std::string WithoutCrLf(const std::string& text)
{
	std::string out;
	out.reserve(text.size());
	for (std::size_t i = 0; i < text.size(); ++i) {
		if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
			out += text[i];
	}
	return out;
}

bool StartsBlind(const std::string& text, std::size_t at, const char* pattern)
{
	for (std::size_t k = 0; pattern[k] != '\0'; ++k) {
		if (at + k >= text.size() ||
		    std::toupper(static_cast<unsigned char>(text[at + k])) != std::toupper(pattern[k]))
			return false;
	}
	return true;
}

bool StartsRemovable(const std::string& text, std::size_t at, bool* opening)
{
	*opening = StartsBlind(text, at, "<span lang=");
	return *opening || StartsBlind(text, at, "</span");
}

// The ends a removable tag at i may have: each '>' before the line's end.
std::vector<std::size_t> TagEnds(const std::string& input, std::size_t i)
{
	std::vector<std::size_t> ends;
	std::size_t lineEnd = input.find('\n', i);
	for (std::size_t end = input.find('>', i); end < lineEnd && end != std::string::npos;
	     end = input.find('>', end + 1))
		ends.push_back(end);
	return ends;
}

// A search for a way to take tag-shaped pieces out of the input that
// leaves exactly the output. It branches only where a removable tag
// starts (keep it, or remove it through one of the '>' of its line) and
// remembers the places already found to lead nowhere.
class TagRemovalSearch {
public:
	TagRemovalSearch(const std::string& input, const std::string& output)
	    : input_(input), output_(output) {}

	// The number of opening tags taken out, or -1 when no way exists.
	int Openings() { return From(0, 0); }

private:
	int From(std::size_t i, std::size_t o)
	{
		while (i < input_.size()) {
			bool opening = false;
			if (input_[i] == '<' && StartsRemovable(input_, i, &opening))
				return Branch(i, o, opening);
			if (o == output_.size() || input_[i] != output_[o])
				return -1;
			++i, ++o;
		}
		return o == output_.size() ? 0 : -1;
	}

	int Branch(std::size_t i, std::size_t o, bool opening)
	{
		const std::uint64_t place = (static_cast<std::uint64_t>(i) << 32) | o;
		if (deadEnds_.count(place))
			return -1;
		for (std::size_t end : TagEnds(input_, i)) {
			int rest = From(end + 1, o);
			if (rest >= 0)
				return rest + (opening ? 1 : 0);
		}
		if (o < output_.size() && input_[i] == output_[o]) {
			int rest = From(i + 1, o + 1);
			if (rest >= 0)
				return rest;
		}
		deadEnds_.insert(place);
		return -1;
	}

	const std::string& input_;
	const std::string& output_;
	std::unordered_set<std::uint64_t> deadEnds_;
};

bool IsInputWithTagsTakenOut(const std::string& input, const std::string& output, int* openings)
{
	*openings = TagRemovalSearch(input, output).Openings();
	return *openings >= 0;
}

TEST(Corpus, EveryRealPageIsCleanedOrLeftAsItWas)
{
	const fs::path corpus = QUELLMARK_CORPUS_DIR;
	if (!fs::exists(corpus / "MANIFEST.tsv"))
		GTEST_SKIP() << "no corpus at " << corpus;
	std::vector<CorpusPage> pages = ReadManifest(corpus);
	ASSERT_GT(pages.size(), 100u);
	TempFolder folder;
	for (const CorpusPage& page : pages) {
		SCOPED_TRACE(page.file);
		const std::string original = ReadWholeFile(corpus / page.file);
		ASSERT_FALSE(original.empty());
		folder.Write(page.file, original);
		const std::string path = folder / page.file;
		fs::path stem = fs::path(path).replace_extension();
		const std::string said = CaptureJob(path);
		const std::string head = "FILE : " + path + "\n";
		ASSERT_EQ(said.substr(0, head.size()), head);
		const std::string report = said.substr(head.size());
		const std::string cleaned = ReadWholeFile(path);

		if (kPagesThatFail.count(page.file)) {
			EXPECT_EQ(report, "Error -1\n\n\n");
			EXPECT_EQ(cleaned, original);
			EXPECT_FALSE(fs::exists(stem.string() + ".bak"));
		} else if (page.languageTags == 0) {
			EXPECT_EQ(report, "No tag has been removed.\n\n\n");
			EXPECT_EQ(cleaned, original);
			EXPECT_FALSE(fs::exists(stem.string() + ".bak"));
			EXPECT_FALSE(fs::exists(stem.string() + ".tmp"));
		} else {
			EXPECT_EQ(report, std::to_string(page.languageTags) + " tags have been removed.\n\n\n");
			EXPECT_EQ(ReadWholeFile(stem.string() + ".bak"), original);
			int openings = 0;
			EXPECT_TRUE(IsInputWithTagsTakenOut(WithoutCrLf(original), WithoutCrLf(cleaned), &openings));
			EXPECT_EQ(openings, page.languageTags);
			EXPECT_EQ(cleaned.find("<span lang="), std::string::npos);
		}
	}
}

TEST(Corpus, CheckerRejectsWhatIsNoTagRemoval)
{
	int openings = 0;
	EXPECT_TRUE(IsInputWithTagsTakenOut("a<span lang=x>b</span>c", "abc", &openings));
	EXPECT_EQ(openings, 1);
	EXPECT_FALSE(IsInputWithTagsTakenOut("a<span lang=x>b</span>c", "ab", &openings));
	EXPECT_FALSE(IsInputWithTagsTakenOut("a<b>c", "ac", &openings));
	EXPECT_FALSE(IsInputWithTagsTakenOut("a<span lang=x\n>c", "ac", &openings));
	EXPECT_TRUE(IsInputWithTagsTakenOut("</span></span></p>", "</span></p>", &openings));
	EXPECT_EQ(openings, 0);
	EXPECT_TRUE(IsInputWithTagsTakenOut("<span lang=x><span lang=y>a", "a", &openings));
	EXPECT_EQ(openings, 2);
}

}  // namespace
