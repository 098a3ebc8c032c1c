/*
 * Holds a fixed table that pairs input bytes with the text, result and count expected from the
 * line scan, along with its length and a printer for test messages. The strings are built at
 * program start, so a static initializer in another file can't rely on the entries being there
 * yet.
 */
#include "tests/support/strip_cases.h"

#include <ostream>

using namespace std::string_literals;

// The count goes up by one for each language opening tag removed, not for its close: "A<span
// lang=\"ja\">B</span>C" inside another language span gives "ABC" and 2. With result -1 the output
// ends before the line that failed, yet a tag already taken from that line still counts, as in
// ClosingTagBrokenBeforeEnd. Inputs with zero bytes need the s suffix, or the string would end at
// the first one. "\x1A" "b" is split because b would otherwise be read as another hex digit.
extern const StripCase kStripCases[] = {
	{"LanguageSpanInParagraph", "<p><span lang=\"ja\">Hello</span></p>\n", "<p>Hello</p>\n", 0, 1},
	{"KeptSpanInsideLanguageSpan", "<span lang=\"en\"><span style=\"x\">A</span>B</span>",
	    "<span style=\"x\">A</span>B", 0, 1},
	{"LanguageSpanInsideLanguageSpan", "<span lang=\"en\">A<span lang=\"ja\">B</span>C</span>", "ABC", 0, 2},
	{"LanguageSpanInsideKeptSpan", "<span class=c>A<span lang=x>B</span>C</span>D</span>",
	    "<span class=c>AB" "C</span>D</span>", 0, 1},
	{"UpperCase", "<SPAN LANG=\"EN\">A</SPAN>", "A", 0, 1},
	{"UnquotedValue", "<span lang=ja>A</span>", "A", 0, 1},
	{"TwoSpacesIsNoLanguageTag", "<span  lang=\"x\">A</span>", "<span  lang=\"x\">A</span>", 0, 0},
	{"TabIsNoLanguageTag", "<span\tlang=\"x\">A</span>", "<span\tlang=\"x\">A</span>", 0, 0},
	{"LangNotFirstAttribute", "<span class=\"c\" lang=\"x\">A</span>", "<span class=\"c\" lang=\"x\">A</span>", 0, 0},
	{"SpanOverTwoLines", "<span lang=\"en\">A\nB</span>\n", "A\nB\n", 0, 1},
	{"SpannerOpensKeptLevel", "x<spanner>B</span>z", "x<spanner>B</span>z", 0, 0},
	{"KeptLevelClosesBeforeLanguageClose", "<span lang=x><spanner>a</span>b</span>c", "<spanner>a</span>bc", 0, 1},
	{"ClosingTagWithNoOpenSpan", "A</span>B\nC\n", "A</span>B\nC\n", 0, 0},
	{"StrayCloseThenLanguageSpan", "</span><span lang=x>a</span>\n", "</span>a\n", 0, 1},
	{"OpenAtEndOfInput", "<p><span lang=en>A\nB\n", "<p>A\nB\n", 0, 1},
	{"OpeningTagBrokenAcrossLines", "ok\n<span lang=\"en\"\nstyle=\"x\">A</span>\n", "ok\n", -1, 0},
	{"ClosingTagBrokenBeforeEnd", "a\n<span lang=x>A</span\n>B\n", "a\n", -1, 1},
	{"GreaterThanInQuotedValueEndsNoTag", "<span lang=\"ja\" title=\"a>b\">X</span>", "X", 0, 1},
	{"QuoteThatDoesNotCloseOnItsLineStops", "a\n<span lang=\"ja\" title=\"a\nb\">X</span>\n", "a\n", -1, 0},
	{"HalfWidthKatakanaBeforeGreaterThan", "<span lang=\xB1>A</span>", "A", 0, 1},
	{"GreaterThanAfterLeadByteIsPassedOver", "<span lang=\"x\" t=\"\xE9>\">A</span>", "A", 0, 1},
	{"LeadByteAtPieceEndHidesNothing", "<span lang=x\xE9", "", -1, 0},
	{"LastByteIsLessThan", "abc\n<", "abc\n", -1, 0},
	{"PrefixOfClosingTagAtEndClosesKeptLevel", "<span>a</sp", "<span>a</sp", 0, 0},
	{"EmptyInput", "", "", 0, 0},
	{"CrLfLineEndsSurvive", "<span lang=x>a</span>\r\nb\r\n", "a\nb\n", 0, 1},
	{"LoneCrIsData", "a\r<span lang=x>b</span>\rc", "a\rb\rc", 0, 1},
	{"ZeroBytesAreData", "a\0<span lang=x>b\0</span>\0c\n"s, "a\0b\0\0c\n"s, 0, 1},
	{"ZeroByteInsideTagIsData", "<span lang=\"\0\">b</span>z"s, "bz", 0, 1},
	{"ZeroByteBreaksPattern", "<span\0lang=x>b</span>"s, "<span\0lang=x>b</span>"s, 0, 0},
	{"CtrlZIsData", "a\x1A<span lang=x>b</span>\n\x1A tail\n", "a\x1A" "b\n\x1A tail\n", 0, 1},
	{"ShiftJisTextKept", "\x93\xFA\x96\x7B<span lang=EN-US>Japan</span>\x8C\xEA\n",
	    "\x93\xFA\x96\x7BJapan\x8C\xEA\n", 0, 1},
};

// Worked out here because the header declares the array without a bound, so sizeof can't be
// applied to it elsewhere.
const std::size_t kStripCaseCount = sizeof kStripCases / sizeof kStripCases[0];

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// StripCase.
void PrintTo(const StripCase& c, std::ostream* out)
{
	*out << c.name;
}
