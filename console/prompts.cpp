// The disclaimer, its Y/N gate and the closing prompt, in Japanese on
// Japanese systems and in English elsewhere. The Japanese texts are
// Shift-JIS bytes (code page 932), each shown decoded above it; a trail
// byte of 0x5C is written as "\\".
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "platform/console.h"
#include "platform/output.h"

namespace {

// Line 2 ends with a space before its line feed.
const char* const kEnglishDisclaimer[] = {
	"This program removes <span lang=\"..\"> and </span> tags that are\n",
	"automatically inserted by Microsoft FrontPage.  If you are \n",
	"maintaining a web site with more than one language, <span lang>\n",
	"tags can be a major headache.  In my case, they are.  By dragging\n",
	"and dropping HTML files with those annoying tags to this program,\n",
	"you can exterminate those annoying tags.\n",
	"\n",
	"However, if something unexpected happens, there is a slight chance\n",
	"that this program destroys your HTML file.  So, please take a\n",
	"backup copy of your HTML file before using this program.\n",
	"\n",
	"Even if you receive any loss or damage from this program, I will\n",
	"not take responsibility for the loss or damage.  Do not use this\n",
	"program unless you agree with this condition.\n",
	"\n",
	"If you agree with this condition, press 'Y' key.  Otherwise, press\n",
	"'N' key.\n",
	"\n",
};

const char* const kJapaneseDisclaimer[] = {
	// このプログラムは、Microsoft FrontPageが迷惑にも勝手に付加する
	"\x82\xb1\x82\xcc\x83v\x83\x8d\x83O\x83\x89\x83\x80\x82\xcd\x81" "AMicrosoft FrontPage\x82\xaa\x96\xc0\x98" "f\x82\xc9\x82\xe0\x8f\x9f\x8e\xe8\x82\xc9\x95t\x89\xc1\x82\xb7\x82\xe9\n",
	// <span lang="..">〜</span>を自動的に除去します。
	"<span lang=\"..\">\x81`</span>\x82\xf0\x8e\xa9\x93\xae\x93I\x82\xc9\x8f\x9c\x8b\x8e\x82\xb5\x82\xdc\x82\xb7\x81" "B\n",
	// (empty line)
	"\n",
	// ですが、その過程で予想しないようなタグのつけかたがあると、ファ
	"\x82\xc5\x82\xb7\x82\xaa\x81" "A\x82\xbb\x82\xcc\x89\xdf\x92\xf6\x82\xc5\x97\\\x91z\x82\xb5\x82\xc8\x82\xa2\x82\xe6\x82\xa4\x82\xc8\x83^\x83O\x82\xcc\x82\xc2\x82\xaf\x82\xa9\x82\xbd\x82\xaa\x82\xa0\x82\xe9\x82\xc6\x81" "A\x83t\x83@\n",
	// イルが壊れてしまう可能性もゼロではありません。なので、必ずHTML
	"\x83" "C\x83\x8b\x82\xaa\x89\xf3\x82\xea\x82\xc4\x82\xb5\x82\xdc\x82\xa4\x89\xc2\x94\\\x90\xab\x82\xe0\x83[\x83\x8d\x82\xc5\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81" "B\x82\xc8\x82\xcc\x82\xc5\x81" "A\x95K\x82\xb8HTML\n",
	// ファイルのバックアップを取った上でご利用ください。
	"\x83t\x83@\x83" "C\x83\x8b\x82\xcc\x83o\x83" "b\x83N\x83" "A\x83" "b\x83v\x82\xf0\x8e\xe6\x82\xc1\x82\xbd\x8f\xe3\x82\xc5\x82\xb2\x97\x98\x97p\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81" "B\n",
	// (empty line)
	"\n",
	// また、このプログラムを利用したことによって、万が一損失が発生し
	"\x82\xdc\x82\xbd\x81" "A\x82\xb1\x82\xcc\x83v\x83\x8d\x83O\x83\x89\x83\x80\x82\xf0\x97\x98\x97p\x82\xb5\x82\xbd\x82\xb1\x82\xc6\x82\xc9\x82\xe6\x82\xc1\x82\xc4\x81" "A\x96\x9c\x82\xaa\x88\xea\x91\xb9\x8e\xb8\x82\xaa\x94\xad\x90\xb6\x82\xb5\n",
	// たような場合でも、作者は責任を負いませんので、その点ご了承の上
	"\x82\xbd\x82\xe6\x82\xa4\x82\xc8\x8f\xea\x8d\x87\x82\xc5\x82\xe0\x81" "A\x8d\xec\x8e\xd2\x82\xcd\x90\xd3\x94" "C\x82\xf0\x95\x89\x82\xa2\x82\xdc\x82\xb9\x82\xf1\x82\xcc\x82\xc5\x81" "A\x82\xbb\x82\xcc\x93_\x82\xb2\x97\xb9\x8f\xb3\x82\xcc\x8f\xe3\n",
	// ご利用ください。
	"\x82\xb2\x97\x98\x97p\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81" "B\n",
	// (empty line)
	"\n",
	// この点をご了承いただける場合は、「Y」キーを、ご了承いただけない
	"\x82\xb1\x82\xcc\x93_\x82\xf0\x82\xb2\x97\xb9\x8f\xb3\x82\xa2\x82\xbd\x82\xbe\x82\xaf\x82\xe9\x8f\xea\x8d\x87\x82\xcd\x81" "A\x81uY\x81v\x83L\x81[\x82\xf0\x81" "A\x82\xb2\x97\xb9\x8f\xb3\x82\xa2\x82\xbd\x82\xbe\x82\xaf\x82\xc8\x82\xa2\n",
	// 場合は、「N」キーを押してください。
	"\x8f\xea\x8d\x87\x82\xcd\x81" "A\x81uN\x81v\x83L\x81[\x82\xf0\x89\x9f\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81" "B\n",
	// (empty line)
	"\n",
};

// Offered after a run in which pages ended in "Error -1", or kept language
// tags the line scan does not see: a paragraph for each, then the question.
const char* const kEnglishUnendedOffer[] = {
	"Some pages ended in \"Error -1\": a tag to remove goes on past its\n",
	"line, as in pages made by Word.  The whole-tag scan reads tags\n",
	"wherever their lines end and can clean these pages.\n",
	"\n",
};

const char* const kEnglishTagsLeftOffer[] = {
	"Some pages still hold language tags: their tags go on over line\n",
	"ends or have other attributes first.  The whole-tag scan cleans\n",
	"these pages again from their original content.\n",
	"\n",
};

const char* const kEnglishOfferQuestion[] = {
	"To clean them with the whole-tag scan, press 'Y' key.  To leave\n",
	"them as they are, press 'N' key.\n",
	"\n",
};

const char* const kJapaneseUnendedOffer[] = {
	// 「Error -1」で終わったページがあります。タグが行をまたいで続いている
	"\x81uError -1\x81v\x82\xc5\x8fI\x82\xed\x82\xc1\x82\xbd\x83y\x81[\x83W\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81" "B\x83^\x83O\x82\xaa\x8ds\x82\xf0\x82\xdc\x82\xbd\x82\xa2\x82\xc5\x91\xb1\x82\xa2\x82\xc4\x82\xa2\x82\xe9\n",
	// ためです（Wordで作ったページによくあります）。タグ全体を読む方式なら、
	"\x82\xbd\x82\xdf\x82\xc5\x82\xb7\x81iWord\x82\xc5\x8d\xec\x82\xc1\x82\xbd\x83y\x81[\x83W\x82\xc9\x82\xe6\x82\xad\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81j\x81" "B\x83^\x83O\x91S\x91\xcc\x82\xf0\x93\xc7\x82\xde\x95\xfb\x8e\xae\x82\xc8\x82\xe7\x81" "A\n",
	// これらのページも処理できます。
	"\x82\xb1\x82\xea\x82\xe7\x82\xcc\x83y\x81[\x83W\x82\xe0\x8f\x88\x97\x9d\x82\xc5\x82\xab\x82\xdc\x82\xb7\x81" "B\n",
	// (empty line)
	"\n",
};

const char* const kJapaneseTagsLeftOffer[] = {
	// 言語タグが残っているページがあります。タグが行をまたいでいるか、
	"\x8c\xbe\x8c\xea\x83^\x83O\x82\xaa\x8e" "c\x82\xc1\x82\xc4\x82\xa2\x82\xe9\x83y\x81[\x83W\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81" "B\x83^\x83O\x82\xaa\x8ds\x82\xf0\x82\xdc\x82\xbd\x82\xa2\x82\xc5\x82\xa2\x82\xe9\x82\xa9\x81" "A\n",
	// langの前にほかの属性があるため、行ごとの方式では見つかりません。
	"lang\x82\xcc\x91O\x82\xc9\x82\xd9\x82\xa9\x82\xcc\x91\xae\x90\xab\x82\xaa\x82\xa0\x82\xe9\x82\xbd\x82\xdf\x81" "A\x8ds\x82\xb2\x82\xc6\x82\xcc\x95\xfb\x8e\xae\x82\xc5\x82\xcd\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81" "B\n",
	// タグ全体を読む方式なら、元の内容からこれらのページを処理し直せます。
	"\x83^\x83O\x91S\x91\xcc\x82\xf0\x93\xc7\x82\xde\x95\xfb\x8e\xae\x82\xc8\x82\xe7\x81" "A\x8c\xb3\x82\xcc\x93\xe0\x97" "e\x82\xa9\x82\xe7\x82\xb1\x82\xea\x82\xe7\x82\xcc\x83y\x81[\x83W\x82\xf0\x8f\x88\x97\x9d\x82\xb5\x92\xbc\x82\xb9\x82\xdc\x82\xb7\x81" "B\n",
	// (empty line)
	"\n",
};

const char* const kJapaneseOfferQuestion[] = {
	// タグ全体を読む方式で処理する場合は「Y」キーを、そのままにする場合は
	"\x83^\x83O\x91S\x91\xcc\x82\xf0\x93\xc7\x82\xde\x95\xfb\x8e\xae\x82\xc5\x8f\x88\x97\x9d\x82\xb7\x82\xe9\x8f\xea\x8d\x87\x82\xcd\x81uY\x81v\x83L\x81[\x82\xf0\x81" "A\x82\xbb\x82\xcc\x82\xdc\x82\xdc\x82\xc9\x82\xb7\x82\xe9\x8f\xea\x8d\x87\x82\xcd\n",
	// 「N」キーを押してください。
	"\x81uN\x81v\x83L\x81[\x82\xf0\x89\x9f\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81" "B\n",
	// (empty line)
	"\n",
};

// How many pages the offer is for, before its question.
const char kEnglishOfferCount[] = "Pages the whole-tag scan would clean again: %lld.\n\n";
// タグ全体を読む方式で処理し直すページ：%lld件
const char kJapaneseOfferCount[] =
    "\x83^\x83O\x91S\x91\xcc\x82\xf0\x93\xc7\x82\xde\x95\xfb\x8e\xae\x82\xc5\x8f\x88\x97\x9d\x82\xb5"
    "\x92\xbc\x82\xb7\x83y\x81[\x83W\x81\x46%lld\x8c\x8f\n\n";

const char kEnglishClosingPrompt[] = "PRESS KEY TO CLOSE THE WINDOW.\n";
// キーを押すと終了します。
const char kJapaneseClosingPrompt[] = "\x83L\x81[\x82\xf0\x89\x9f\x82\xb7\x82\xc6\x8fI\x97\xb9\x82\xb5\x82\xdc\x82\xb7\x81" "B\n";

// The pause between polls while the answer is awaited; the platform ends
// it as soon as input arrives.
constexpr int kAnswerPauseMilliseconds = 10;

void Write(const char* text)
{
	WriteConsoleBytes(text, std::strlen(text));
}

template <std::size_t JapaneseLines, std::size_t EnglishLines>
void ShowLines(const char* const (&japanese)[JapaneseLines], const char* const (&english)[EnglishLines])
{
	if (IsJapaneseLocale()) {
		for (const char* line : japanese)
			WriteShiftJisText(line);
	} else {
		for (const char* line : english)
			Write(line);
	}
}

// Y or y accepts, N or n declines; every other key is ignored unechoed.
int AwaitAnswer()
{
	for (;;) {
		int key = PollKey();
		if (key == 'Y' || key == 'y' || key == 'N' || key == 'n' || key == kInputEnded)
			return key;
		if (key == kNoKey)
			PauseForInput(kAnswerPauseMilliseconds);
	}
}

// Shows the prompt and takes the answer: Y, y, N, n or kInputEnded.
// Keys are taken unechoed from the moment the prompt shows.
int TakeAnswer(bool answeredYes)
{
	BeginKeyWait();
	Write(">");
	int key = answeredYes ? 'Y' : AwaitAnswer();
	EndKeyWait();
	return key;
}

void ShowOfferCount(long long pages)
{
	char line[160];
	bool japanese = IsJapaneseLocale();
	std::snprintf(line, sizeof line, japanese ? kJapaneseOfferCount : kEnglishOfferCount, pages);
	if (japanese)
		WriteShiftJisText(line);
	else
		Write(line);
}

Answer ShowDisclaimerAndAsk(bool answeredYes);
bool OfferAndAsk(bool unended, bool tagsLeft, long long pages);

bool IsYes(int key)
{
	return key == 'Y' || key == 'y';
}

}  // namespace

// A question someone must answer is shown on the terminal the keys come
// from too, when the output goes to a log: else the run looks hung.
Answer AskAgreement(bool answeredYes)
{
	ShowOnKeyConsole(!answeredYes);
	Answer answer = ShowDisclaimerAndAsk(answeredYes);
	ShowOnKeyConsole(false);
	return answer;
}

bool AskWholeTagScan(bool unended, bool tagsLeft, long long pages)
{
	ShowOnKeyConsole(true);
	bool again = OfferAndAsk(unended, tagsLeft, pages);
	ShowOnKeyConsole(false);
	return again;
}

void PrintClosingPrompt()
{
	ShowOnKeyConsole(true);
	if (IsJapaneseLocale())
		WriteShiftJisText(kJapaneseClosingPrompt);
	else
		Write(kEnglishClosingPrompt);
	ShowOnKeyConsole(false);
}

namespace {

Answer ShowDisclaimerAndAsk(bool answeredYes)
{
	ShowLines(kJapaneseDisclaimer, kEnglishDisclaimer);
	int key = TakeAnswer(answeredYes);
	if (key == kInputEnded) {
		// No answer will come: end the prompt's line, and say what to do.
		Write("\n");
		Write("The input ended before Y or N: nothing was done. Scripts answer with --yes.\n");
		return kNoAnswer;
	}
	bool agreed = IsYes(key);
	Write(agreed ? "Y\n\n" : "N\n\n");
	return agreed ? kAnsweredYes : kAnsweredNo;
}

bool OfferAndAsk(bool unended, bool tagsLeft, long long pages)
{
	// A key typed while the pages were cleaned is no answer to a question
	// not yet asked; piped bytes are, and stay.
	BeginKeyWait();
	DiscardTypedAhead();
	EndKeyWait();
	if (unended)
		ShowLines(kJapaneseUnendedOffer, kEnglishUnendedOffer);
	if (tagsLeft)
		ShowLines(kJapaneseTagsLeftOffer, kEnglishTagsLeftOffer);
	ShowOfferCount(pages);
	ShowLines(kJapaneseOfferQuestion, kEnglishOfferQuestion);
	bool again = IsYes(TakeAnswer(false));
	Write(again ? "Y\n\n" : "N\n\n");
	return again;
}

}  // namespace
