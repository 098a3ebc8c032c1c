/*
 * Holds the texts the program is expected to print and builds those that vary with a path or a
 * page count. The offers are stored without their count: each offer function hands its text and a
 * count sentence to WithCount, which sets the sentence in front of the closing question. The texts
 * are UTF-8 with LF line ends, and Encode turns such a text into the bytes of another character
 * set.
 */
#include "tests/support/expected_texts.h"

#include <gtest/gtest.h>
#include <iconv.h>

// The header's extern declarations give these constants external linkage; a const array without
// one stays private to its file, as the arrays ending in OfferText or OfferUtf8Text do.
const char kPage[] = "<p><span lang=\"en-us\">Hello</span> world</p>\n";
const char kCleaned[] = "<p>Hello world</p>\n";

// Three line ends follow the report: when it has none of its own, the first ends its line and the
// other two leave two blank lines.
std::string Job(const std::string& path, const std::string& report)
{
	return "FILE : " + path + "\n" + report + "\n\n\n";
}

std::string OldBackupReplaced(const std::string& backup)
{
	return backup + " was replaced with the previous content of this page; what it held before is gone.";
}

const char kEnglishDisclaimer[] =
    "This program removes <span lang=\"..\"> and </span> tags that are\n"
    "automatically inserted by Microsoft FrontPage.  If you are \n"
    "maintaining a web site with more than one language, <span lang>\n"
    "tags can be a major headache.  In my case, they are.  By dragging\n"
    "and dropping HTML files with those annoying tags to this program,\n"
    "you can exterminate those annoying tags.\n"
    "\n"
    "However, if something unexpected happens, there is a slight chance\n"
    "that this program destroys your HTML file.  So, please take a\n"
    "backup copy of your HTML file before using this program.\n"
    "\n"
    "Even if you receive any loss or damage from this program, I will\n"
    "not take responsibility for the loss or damage.  Do not use this\n"
    "program unless you agree with this condition.\n"
    "\n"
    "If you agree with this condition, press 'Y' key.  Otherwise, press\n"
    "'N' key.\n"
    "\n";

const char kEnglishClosing[] = "PRESS KEY TO CLOSE THE WINDOW.\n";

// An offer text needs a blank line before its question and another at its very end, since
// WithCount finds the place for the count by them.
const char kEnglishWholeTagOfferText[] =
    "Some pages ended in \"Error -1\": a tag to remove goes on past its\n"
    "line, as in pages made by Word.  The whole-tag scan reads tags\n"
    "wherever their lines end and can clean these pages.\n"
    "\n"
    "To clean them with the whole-tag scan, press 'Y' key.  To leave\n"
    "them as they are, press 'N' key.\n"
    "\n";

const char kEnglishTagsLeftOfferText[] =
    "Some pages still hold language tags: their tags go on over line\n"
    "ends or have other attributes first.  The whole-tag scan cleans\n"
    "these pages again from their original content.\n"
    "\n"
    "To clean them with the whole-tag scan, press 'Y' key.  To leave\n"
    "them as they are, press 'N' key.\n"
    "\n";

// Repeats the paragraphs of the two offers above word for word, so a change to either wording has
// to be made here too.
const char kEnglishBothOffersText[] =
    "Some pages ended in \"Error -1\": a tag to remove goes on past its\n"
    "line, as in pages made by Word.  The whole-tag scan reads tags\n"
    "wherever their lines end and can clean these pages.\n"
    "\n"
    "Some pages still hold language tags: their tags go on over line\n"
    "ends or have other attributes first.  The whole-tag scan cleans\n"
    "these pages again from their original content.\n"
    "\n"
    "To clean them with the whole-tag scan, press 'Y' key.  To leave\n"
    "them as they are, press 'N' key.\n"
    "\n";

const char kJapaneseDisclaimerUtf8[] =
    "このプログラムは、Microsoft FrontPageが迷惑にも勝手に付加する\n"
    "<span lang=\"..\">〜</span>を自動的に除去します。\n"
    "\n"
    "ですが、その過程で予想しないようなタグのつけかたがあると、ファ\n"
    "イルが壊れてしまう可能性もゼロではありません。なので、必ずHTML\n"
    "ファイルのバックアップを取った上でご利用ください。\n"
    "\n"
    "また、このプログラムを利用したことによって、万が一損失が発生し\n"
    "たような場合でも、作者は責任を負いませんので、その点ご了承の上\n"
    "ご利用ください。\n"
    "\n"
    "この点をご了承いただける場合は、「Y」キーを、ご了承いただけない\n"
    "場合は、「N」キーを押してください。\n"
    "\n";

const char kJapaneseClosingUtf8[] = "キーを押すと終了します。\n";

const char kJapaneseWholeTagOfferUtf8Text[] =
    "「Error -1」で終わったページがあります。タグが行をまたいで続いている\n"
    "ためです（Wordで作ったページによくあります）。タグ全体を読む方式なら、\n"
    "これらのページも処理できます。\n"
    "\n"
    "タグ全体を読む方式で処理する場合は「Y」キーを、そのままにする場合は\n"
    "「N」キーを押してください。\n"
    "\n";

const char kJapaneseTagsLeftOfferUtf8Text[] =
    "言語タグが残っているページがあります。タグが行をまたいでいるか、\n"
    "langの前にほかの属性があるため、行ごとの方式では見つかりません。\n"
    "タグ全体を読む方式なら、元の内容からこれらのページを処理し直せます。\n"
    "\n"
    "タグ全体を読む方式で処理する場合は「Y」キーを、そのままにする場合は\n"
    "「N」キーを押してください。\n"
    "\n";

namespace {

// The offer's paragraphs, the count of pages it is for, its question.
std::string WithCount(const char* offer, const char* count, int pages)
{
	std::string text = offer;
	// The text ends in a blank line that the search must not find: starting at size - 3, it passes
	// over the pair at size - 2 and stops at the blank line before the question.
	std::size_t question = text.rfind("\n\n", text.size() - 3);
	// For 3 pages the English paragraphs are followed by "Pages the whole-tag scan would clean
	// again: 3.", a blank line and the question. A count sentence that starts with 'P' is taken as
	// English and closed with a full stop; any other gets the Japanese counter.
	return text.substr(0, question + 2) + count + std::to_string(pages) +
	    (count[0] == 'P' ? ".\n\n" : "件\n\n") + text.substr(question + 2);
}

}  // namespace

std::string EnglishWholeTagOffer(int pages)
{
	return WithCount(kEnglishWholeTagOfferText, "Pages the whole-tag scan would clean again: ", pages);
}

std::string EnglishTagsLeftOffer(int pages)
{
	return WithCount(kEnglishTagsLeftOfferText, "Pages the whole-tag scan would clean again: ", pages);
}

std::string EnglishBothOffers(int pages)
{
	return WithCount(kEnglishBothOffersText, "Pages the whole-tag scan would clean again: ", pages);
}

std::string JapaneseWholeTagOfferUtf8(int pages)
{
	return WithCount(kJapaneseWholeTagOfferUtf8Text, "タグ全体を読む方式で処理し直すページ：", pages);
}

std::string JapaneseTagsLeftOfferUtf8(int pages)
{
	return WithCount(kJapaneseTagsLeftOfferUtf8Text, "タグ全体を読む方式で処理し直すページ：", pages);
}

std::string Encode(const std::string& utf8, const char* codeset)
{
	iconv_t converter = iconv_open(codeset, "UTF-8");
	if (converter == reinterpret_cast<iconv_t>(-1)) {
		ADD_FAILURE() << "no conversion to " << codeset;
		return {};
	}
	std::string out(utf8.size() * 4, '\0');
	char* in = const_cast<char*>(utf8.data());
	std::size_t inLeft = utf8.size();
	char* at = out.data();
	std::size_t outLeft = out.size();
	if (iconv(converter, &in, &inLeft, &at, &outLeft) == static_cast<std::size_t>(-1))
		ADD_FAILURE() << "cannot convert to " << codeset;
	iconv_close(converter);
	// iconv counted outLeft down as it wrote, so this cuts off the unused rest. After a failed
	// conversion, what was converted before the failure remains.
	out.resize(out.size() - outLeft);
	return out;
}
