// What a language tag is, for both scans: the one statement of the rule.
//
// The text is scanned for span tags only, wherever they stand: comments,
// scripts, styles and the values of other tags' attributes are text like
// any other. At each byte, in this order:
//  - "<span" (any case) and whitespace begins a span start tag, read as
//    HTML reads a tag: attributes in any order and over line ends, each a
//    name, and '=' and a value where one follows; a value in quotes is read
//    whole, so a '>' in it ends nothing. Its first '>' outside a quoted
//    value ends it. With an attribute named lang (any case) that has a
//    value, it is a language tag: it is cut, with the "</span" tag that
//    closes it. A language tag that does not end within kSpanTagReach
//    bytes of its '<' never ends. Any other span start tag stays.
//  - "</span" closes the innermost span open: a language span's closing
//    tag is cut through its first '>'; any other is kept, and so is one
//    with no span open.
//  - "<span" followed by anything else ("<spanner>", "<span/>") opens a
//    span that stays, as "</spanx>" closes one: the patterns match wherever
//    their bytes begin.
// A kept span tag is text too: the scan goes on at the byte after its '<',
// so a language tag inside one of its quoted values is cut, and a
// "</span" there closes the kept span.
//
// Cutting a tag can join the bytes on either side of it into a tag that
// stands nowhere in the input; the text is then scanned again, until a
// scan cuts nothing.
//
// No lead-byte rule applies inside a tag: '<', '>', '=', quotes and
// whitespace are never the second byte of a character in the code pages
// pages are written in (second bytes are 0x40-0x7E and 0x80-0xFC in
// Shift-JIS, 0xA1-0xFE in EUC, 0x40-0x7E and 0xA1-0xFE in Big5, 0x40-0x7E
// and 0x80-0xFE in GBK, and 0x80-0xBF in UTF-8), so each is what it looks
// like; pairing every byte of 0x80 or more with the next would lose a '>'
// or a quote after a half-width katakana or a UTF-8 character.
#ifndef QUELLMARK_STRIP_SPAN_TAG_H
#define QUELLMARK_STRIP_SPAN_TAG_H

#include <cstddef>
#include <cstdint>
#include <cstring>

// The most bytes a span start tag is read over from its '<'.
constexpr std::size_t kSpanTagReach = 4095;

enum SpanPattern : unsigned char {
	kNoSpanPattern,
	kSpanWithSpace,   // "<span" and whitespace: read as a tag
	kOtherSpanStart,  // "<span" and anything else, or nothing
	kSpanClose,       // "</span"
};

constexpr bool IsTagSpace(unsigned char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Whether the four bytes are "span" in any case: c | 0x20 folds each
// capital onto its small letter, and leaves no other byte one of these.
inline bool IsSpanName(const char* bytes)
{
	std::uint32_t name;
	std::memcpy(&name, bytes, sizeof name);
	std::uint32_t span;
	std::memcpy(&span, "span", sizeof span);
	return (name | 0x20202020u) == span;
}

// The pattern at bytes[0] ('<'), size bytes held from there; a pattern
// that size cuts short is none.
inline SpanPattern SpanPatternAt(const char* bytes, std::size_t size)
{
	bool closing = size > 1 && bytes[1] == '/';
	std::size_t name = closing ? 2 : 1;
	if (size < name + 4 || !IsSpanName(bytes + name))
		return kNoSpanPattern;
	if (closing)
		return kSpanClose;
	return size > 5 && IsTagSpace(static_cast<unsigned char>(bytes[5])) ? kSpanWithSpace : kOtherSpanStart;
}

struct SpanTagReading {
	bool ended;         // its '>' was found
	bool hasLang;       // an attribute named lang with a value was read
	std::size_t end;    // ended: the index after its '>'; else the bytes read
};

// Reads the span start tag at bytes[0], of the kSpanWithSpace pattern,
// over at most size bytes.
SpanTagReading ReadSpanTag(const char* bytes, std::size_t size);

// The index after the first '>' of the closing tag at bytes[0], or 0 when
// there is none in size bytes.
std::size_t ClosingTagEnd(const char* bytes, std::size_t size);

#endif
