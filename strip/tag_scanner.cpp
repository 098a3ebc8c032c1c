// The tokenizer follows HTML's own rules where they decide what is a tag:
// a tag starts at '<' and a letter, "</" and a letter, "<!" or "<?"; a
// quote opens a value only as the first byte after '=' and its whitespace;
// names end at whitespace, '/', '>' (and '=' for attribute names).
//
// A tag wholly inside the block is read in one go, the scan's fast path:
// one whose name begins with a letter other than 's' can be no span,
// script or style, and only its end is found, from mark to mark
// (SkipPlainTags); any other has its name read, and a span's start tag
// its attributes too (ReadWholeTag). A tag that a block boundary cuts goes
// through the states a byte at a time. The reading and the states ask the
// same small decisions what the tag is and does: IsLangName,
// IsLanguageSpan, PassBetweenAttributes, EndStartTag and CloseSpanLevel.
//
// No lead-byte rule is needed: '<' (0x3C), '>' (0x3E), '"' (0x22), '\''
// (0x27), '=' (0x3D), '/' (0x2F), '-' (0x2D) and whitespace are never the
// second byte of a character in the code pages pages are written in. Second
// bytes are 0x40-0x7E and 0x80-0xFC in Shift-JIS, 0xA1-0xFE in EUC,
// 0x40-0x7E and 0xA1-0xFE in Big5, 0x40-0x7E and 0x80-0xFE in GBK, and
// 0x80-0xBF in UTF-8. So every such byte is what it looks like.
#include "strip/tag_scanner.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "strip/byte_marks.h"
#include "strip/byte_text.h"
#include "strip/strip_spans.h"
#include "strip/tag_bytes.h"

namespace {

enum ScanState : unsigned char {
	kText,
	kLess,               // after '<'
	kLessSlash,          // after "</"
	kBang,               // after "<!"
	kBangDash,           // after "<!-"
	kComment,            // after "<!--", up to "-->"
	kDeclaration,        // "<!..." or "<?...", up to '>'
	kTagName,
	kBeforeAttribute,
	kAttributeName,
	kAfterAttributeName,
	kBeforeValue,
	kQuotedValue,
	kUnquotedValue,
	kRawText,            // script or style contents
	kRawEndTag,          // matching "</script" or "</style" there
};

enum TagFate : unsigned char { kOpenFate, kKept, kCut };

// Element names the scan tells apart, as bits of a set of candidates.
constexpr unsigned char kSpan = 1;
constexpr unsigned char kScript = 2;
constexpr unsigned char kStyle = 4;

// What langMatched holds once the name can no longer be "lang".
constexpr unsigned char kNoLang = 0xFF;

struct ElementName {
	unsigned char bit;
	const char* lower;
	unsigned char length;
};

constexpr ElementName kElementNames[] = {{kSpan, "span", 4}, {kScript, "script", 6}, {kStyle, "style", 5}};

// A name of a length outside these is none of the known ones, as most
// names are; one within them is at most the one known name of its length.
constexpr std::size_t kShortestKnownName = 4;
constexpr std::size_t kLongestKnownName = 6;

constexpr bool KnownNamesFitTheirLengths()
{
	constexpr std::size_t count = sizeof kElementNames / sizeof kElementNames[0];
	for (std::size_t i = 0; i < count; ++i) {
		if (kElementNames[i].length < kShortestKnownName || kElementNames[i].length > kLongestKnownName)
			return false;
		for (std::size_t j = i + 1; j < count; ++j) {
			if (kElementNames[i].length == kElementNames[j].length)
				return false;
		}
	}
	return true;
}
static_assert(KnownNamesFitTheirLengths(), "ElementNamed stops at the first known name of the length");

inline bool IsSpace(unsigned char c)
{
	return kTagByteClasses.of[c] & kSpaceByte;
}

// One call of ScanTagBlock: kept bytes from runStart on have not been
// handed on yet.
struct Block {
	TagScanner* scanner = nullptr;
	const unsigned char* bytes = nullptr;
	std::size_t size = 0;
	std::size_t runStart = 0;
	const TagScanSink* sink = nullptr;
	std::int64_t* removedCount = nullptr;
	const TagMarkRows* marks = nullptr;
};

// The stop marks of the 64 bytes from at (fewer at the block's end),
// held while a tag is passed: most tags end within them.
struct StopWindow {
	std::size_t at;
	std::uint64_t bits;
};

// What the fast path reads of a whole tag.
struct TagShape {
	unsigned char element;
	bool endTag;
	bool spaceAfterName;
	bool hasLang;
	bool selfClosing;
};

bool IsInTag(unsigned char state);
std::size_t StepOutsideTag(Block* b, std::size_t i, int* error);
std::size_t ReadWholeTags(Block* b, std::size_t i, int* error);
std::size_t SkipPlainTags(const Block* b, std::size_t i);
bool BeginsPlainTag(const Block* b, std::size_t start);
std::size_t PlainTagEnd(const Block* b, std::size_t start, StopWindow window);
std::size_t FindLessThan(const Block* b, std::size_t i);
std::size_t ReadWholeTag(const Block* b, std::size_t start, TagShape* shape);
unsigned char ElementNamed(const unsigned char* name, std::size_t length);
std::size_t ReadAttributes(const unsigned char* p, std::size_t i, std::size_t size, TagShape* shape);
std::size_t SkipAttributes(const Block* b, std::size_t i, std::size_t stop, StopWindow* window);
bool OpensValue(const unsigned char* p, const std::uint64_t* delimiters, std::size_t from, std::size_t quote);
std::size_t ClosingQuote(const Block* b, std::size_t quote, StopWindow* window);
StopWindow StopsFrom(const Block* b, std::size_t at);
std::size_t NextStop(const Block* b, StopWindow* window, std::size_t k);
int ApplyWholeTag(Block* b, std::size_t start, std::size_t end, const TagShape& shape);
void BeginTag(TagScanner* s, std::int64_t at);
void BeginName(TagScanner* s, bool endTag);
std::size_t StepLess(Block* b, std::size_t i, int* error);
std::size_t StepLessSlash(Block* b, std::size_t i, int* error);
std::size_t StepBang(TagScanner* s, std::size_t i, unsigned char c);
std::size_t StepBangDash(TagScanner* s, std::size_t i, unsigned char c);
std::size_t ScanComment(TagScanner* s, const unsigned char* p, std::size_t i, std::size_t size);
std::size_t StepDeclaration(Block* b, std::size_t i);
std::size_t StepQuotedValue(Block* b, std::size_t i);
std::size_t StepRawText(Block* b, std::size_t i);
std::size_t StepRawEndTag(TagScanner* s, std::size_t i, unsigned char c);
std::size_t StepInTag(Block* b, std::size_t i, int* error);
std::size_t StepTagName(Block* b, std::size_t i, unsigned char c, int* error);
int AddNameByte(Block* b, unsigned char c);
int EndName(Block* b, unsigned char c);
std::size_t StepAttributeName(Block* b, std::size_t i, unsigned char c, int* error);
std::size_t StepAfterAttributeName(Block* b, std::size_t i, unsigned char c, int* error);
std::size_t StepBeforeValue(Block* b, std::size_t i, unsigned char c, int* error);
std::size_t StepUnquotedValue(Block* b, std::size_t i, unsigned char c, int* error);
std::size_t StepBetweenAttributes(Block* b, std::size_t i, unsigned char c, int* error);
void StartValue(Block* b);
int EndTag(Block* b, std::size_t at);
unsigned char MatchLang(unsigned char matched, unsigned char c);
bool IsLangName(const unsigned char* name, std::size_t length);
bool IsLanguageSpan(bool spaceAfterName, bool hasLang);
bool PassBetweenAttributes(unsigned char c, bool* selfClosing);
int EndStartTag(TagScanner* s, std::int64_t* removedCount, unsigned char element, bool language,
    bool selfClosing);
bool CloseSpanLevel(TagScanner* s);
int DecideKeep(Block* b);
void DecideCut(Block* b);
void KeepUpTo(Block* b, std::size_t end);
void HoldBytes(TagScanner* s, const unsigned char* bytes, std::size_t size);
std::size_t SkipTo(const unsigned char* p, std::size_t i, std::size_t size, unsigned char mask);
std::size_t SkipSpaces(const unsigned char* p, std::size_t i, std::size_t size);
std::size_t Find(const unsigned char* p, std::size_t i, std::size_t size, unsigned char c);

}  // namespace

void StartTagScan(TagScanner* s, char* hold, std::size_t holdLimit)
{
	std::memset(s, 0, sizeof *s);
	s->hold = hold;
	s->holdLimit = holdLimit;
	s->pendingStart = -1;
	s->state = kText;
	s->fate = kKept;
}

int ScanTagBlock(TagScanner* s, const char* bytes, std::size_t size, const TagScanSink* sink,
    std::int64_t* removedCount, const TagMarkRows* marks)
{
	Block b{
	    .scanner = s,
	    .bytes = reinterpret_cast<const unsigned char*>(bytes),
	    .size = size,
	    .runStart = 0,
	    .sink = sink,
	    .removedCount = removedCount,
	    .marks = marks,
	};
	std::size_t i = 0;
	int error = 0;
	while (i < size && error == 0)
		i = IsInTag(s->state) ? StepInTag(&b, i, &error) : StepOutsideTag(&b, i, &error);
	if (error != 0)
		return error;
	if (s->fate == kOpenFate) {
		std::size_t from = s->pendingStart >= s->fed ? static_cast<std::size_t>(s->pendingStart - s->fed) : 0;
		KeepUpTo(&b, from);
		HoldBytes(s, b.bytes + from, size - from);
	} else if (s->fate == kKept) {
		KeepUpTo(&b, size);
	}
	s->fed += static_cast<std::int64_t>(size);
	return 0;
}

int FinishTagScan(TagScanner* s, const TagScanSink* sink)
{
	Block b{.scanner = s, .sink = sink};
	switch (s->state) {
	case kText:
	case kRawText:
	case kRawEndTag:
		return 0;
	case kLess:
	case kLessSlash:
		return DecideKeep(&b);  // a '<' or "</" that begins no tag is text
	default:
		return kStripTagUnended;
	}
}

void EndTagScan(TagScanner* s)
{
	FreeLevels(&s->levels);
}

bool MayBeLanguageSpan(const char* bytes, std::size_t size, std::size_t* end)
{
	// The name is known: its attributes begin with the whitespace after it.
	TagShape shape{};
	*end = ReadAttributes(reinterpret_cast<const unsigned char*>(bytes), 5, size, &shape);
	return *end == 0 || shape.hasLang;
}

namespace {

bool IsInTag(unsigned char state)
{
	return state >= kTagName && state <= kUnquotedValue && state != kQuotedValue;
}

// One step outside a tag's name and attributes.
std::size_t StepOutsideTag(Block* b, std::size_t i, int* error)
{
	TagScanner* s = b->scanner;
	unsigned char c = b->bytes[i];
	switch (s->state) {
	case kText:
		return ReadWholeTags(b, i, error);
	case kLess:
		return StepLess(b, i, error);
	case kLessSlash:
		return StepLessSlash(b, i, error);
	case kBang:
		return StepBang(s, i, c);
	case kBangDash:
		return StepBangDash(s, i, c);
	case kComment:
		return ScanComment(s, b->bytes, i, b->size);
	case kDeclaration:
		return StepDeclaration(b, i);
	case kQuotedValue:
		return StepQuotedValue(b, i);
	case kRawText:
		return StepRawText(b, i);
	case kRawEndTag:
		return StepRawEndTag(s, i, c);
	default:
		return i;  // no state outside a tag is left
	}
}

// From tag to tag while each is whole in the block and leaves the scan in
// text, with no return to the loop of states between them. A tag the
// block ends in goes on in the states.
std::size_t ReadWholeTags(Block* b, std::size_t i, int* error)
{
	TagScanner* s = b->scanner;
	for (;;) {
		i = SkipPlainTags(b, i);
		if (i == b->size)
			return i;
		TagShape shape;
		std::size_t end = ReadWholeTag(b, i, &shape);
		if (end == 0)
			break;
		*error = ApplyWholeTag(b, i, end, shape);
		if (*error != 0 || s->state != kText)
			return end;
		i = end;
	}
	BeginTag(s, s->fed + static_cast<std::int64_t>(i));
	s->state = kLess;
	return i + 1;
}

// Most tags are none of the elements the scan tells apart and leave the
// scan as it was: such a plain tag is passed by its marks alone, and
// most often by its first stop, a '>'. Returns the index of the first '<'
// from text at i on that begins no plain tag or one the marks do not
// pass, or the block's size.
std::size_t SkipPlainTags(const Block* b, std::size_t i)
{
	if (i >= b->size)
		return b->size;
	const std::uint64_t* lessThans = b->marks->lessThans;
	const std::uint64_t* stops = b->marks->stops;
	std::size_t words = MarkWords(b->size);
	std::size_t word = i / 64;
	// The word's marks stay in hand while the walk is in it.
	std::uint64_t open = lessThans[word] & (~std::uint64_t{0} << (i % 64));
	std::uint64_t ends = stops[word];
	for (;;) {
		while (open == 0) {
			if (++word == words)
				return b->size;
			open = lessThans[word];
			ends = stops[word];
		}
		auto bit = static_cast<unsigned>(std::countr_zero(open));
		std::size_t start = word * 64 + bit;
		if (!BeginsPlainTag(b, start))
			return start;
		std::uint64_t later = ends & (~std::uint64_t{1} << bit);
		auto stopBit = static_cast<unsigned>(std::countr_zero(later));
		if (later != 0 && b->bytes[word * 64 + stopBit] == '>') {
			open &= ~std::uint64_t{1} << stopBit;
			continue;
		}
		std::size_t end = PlainTagEnd(b, start, StopWindow{word * 64, ends});
		if (end == 0)
			return start;
		if (end == b->size)
			return end;
		word = end / 64;
		open = lessThans[word] & (~std::uint64_t{0} << (end % 64));
		ends = stops[word];
	}
}

// Whether the '<' at start begins a start or end tag whose name begins
// with a letter other than 's', as span, script and style do.
inline bool BeginsPlainTag(const Block* b, std::size_t start)
{
	const unsigned char* p = b->bytes;
	if (b->size - start < 3)
		return false;
	std::size_t name = start + 1 + (p[start + 1] == '/');
	return IsAsciiLetter(p[name]) && !IsLetterInAnyCase(p[name], 's');
}

// The index after the '>' of the plain tag at start, or 0 when it does
// not end in the block or a quote or '=' in its name would need the name
// read. window holds the stops from start on.
std::size_t PlainTagEnd(const Block* b, std::size_t start, StopWindow window)
{
	const unsigned char* p = b->bytes;
	std::size_t stop = NextStop(b, &window, start + 1);
	if (stop < b->size && p[stop] == '>')
		return stop + 1;
	std::size_t name = start + 1 + (p[start + 1] == '/');
	std::size_t nameEnd = NextMark(b->marks->delimiters, name, b->size);
	if (nameEnd >= stop || p[nameEnd] == '=')
		return 0;
	return SkipAttributes(b, nameEnd, stop, &window);
}

// The next '<' at or after i, or the block's size.
inline std::size_t FindLessThan(const Block* b, std::size_t i)
{
	return NextMark(b->marks->lessThans, i, b->size);
}

// The tag whose '<' is at start, if it is a start or end tag that ends in
// the block: the index after its '>', or 0. Only a span's start tag has
// its attributes read; those of any other tag matter only where they end.
std::size_t ReadWholeTag(const Block* b, std::size_t start, TagShape* shape)
{
	const unsigned char* p = b->bytes;
	std::size_t size = b->size;
	std::size_t name = start + 1;
	shape->endTag = name < size && p[name] == '/';
	if (shape->endTag)
		++name;
	if (name >= size || !IsAsciiLetter(p[name]))
		return 0;
	std::size_t nameEnd = SkipTo(p, name, size, kSpaceByte | kSlashByte | kGreaterByte);
	if (nameEnd >= size)
		return 0;
	shape->element = ElementNamed(p + name, nameEnd - name);
	shape->spaceAfterName = IsSpace(p[nameEnd]);
	shape->hasLang = false;
	shape->selfClosing = false;
	if (shape->element == kSpan && !shape->endTag)
		return ReadAttributes(p, nameEnd, size, shape);
	StopWindow window = StopsFrom(b, nameEnd);
	return SkipAttributes(b, nameEnd, NextStop(b, &window, nameEnd), &window);
}

unsigned char ElementNamed(const unsigned char* name, std::size_t length)
{
	if (length < kShortestKnownName || length > kLongestKnownName)
		return 0;
	for (const ElementName& known : kElementNames) {
		if (length != known.length)
			continue;
		for (std::size_t k = 0; k < length; ++k) {
			if (!IsLetterInAnyCase(name[k], known.lower[k]))
				return 0;
		}
		return known.bit;
	}
	return 0;
}

// Reads the attributes from i to the tag's '>'. Returns the index after
// it, or 0 when the block ends first.
std::size_t ReadAttributes(const unsigned char* p, std::size_t i, std::size_t size, TagShape* shape)
{
	bool selfClosing = false;
	for (;;) {
		while (i < size && PassBetweenAttributes(p[i], &selfClosing))
			++i;
		if (i >= size)
			return 0;
		if (p[i] == '>') {
			shape->selfClosing = selfClosing;
			return i + 1;
		}
		selfClosing = false;
		std::size_t nameStart = i;
		if (p[i] == '=')
			++i;  // a name may begin with '='
		i = SkipTo(p, i, size, kSpaceByte | kSlashByte | kGreaterByte | kEqualsByte);
		std::size_t nameEnd = i;
		i = SkipSpaces(p, i, size);
		if (i >= size)
			return 0;
		if (p[i] != '=')
			continue;
		if (IsLangName(p + nameStart, nameEnd - nameStart))
			shape->hasLang = true;
		i = SkipSpaces(p, i + 1, size);
		if (i >= size)
			return 0;
		unsigned char c = p[i];
		if (c == '"' || c == '\'') {
			i = Find(p, i + 1, size, c);
			if (i >= size)
				return 0;
			++i;
		} else if (c != '>') {
			i = SkipTo(p, i, size, kSpaceByte | kGreaterByte);
		}
	}
}

// The index after the '>' of a tag whose attributes begin at i, or 0 when
// the block ends first, found from stop mark to stop mark: a quote that
// opens a value is passed with its value whole. Where a quote is in a
// shape the marks do not tell, the attributes are read from there on.
// stop is the first stop at or after i, which window holds.
std::size_t SkipAttributes(const Block* b, std::size_t i, std::size_t stop, StopWindow* window)
{
	for (;;) {
		if (stop == b->size)
			return 0;
		if (b->bytes[stop] == '>')
			return stop + 1;
		if (!OpensValue(b->bytes, b->marks->delimiters, i, stop)) {
			TagShape unread{};
			return ReadAttributes(b->bytes, i, b->size, &unread);
		}
		std::size_t close = ClosingQuote(b, stop, window);
		if (close == b->size)
			return 0;
		i = close + 1;
		stop = NextStop(b, window, i);
	}
}

// Whether the quote at index quote, after attributes read up to from and
// no stop between, opens a value because what lies between has the usual
// shape: whitespace and '/', a name, then '=' right before the quote. A
// false answer says only that the shape is another.
bool OpensValue(const unsigned char* p, const std::uint64_t* delimiters, std::size_t from, std::size_t quote)
{
	std::size_t equals = quote - 1;
	if (equals <= from || equals - from > 64 || p[equals] != '=')
		return false;
	std::uint64_t between = MarksBetween(delimiters, from, equals);
	auto lead = static_cast<std::size_t>(std::countr_one(between));
	if (lead == equals - from || (between >> lead) != 0)
		return false;  // no name, or one that is two
	for (std::size_t k = from; k < from + lead; ++k) {
		if (p[k] == '=')
			return false;  // a name that begins with '='
	}
	return true;
}

// The quote that closes the value opened at quote, or the block's size.
std::size_t ClosingQuote(const Block* b, std::size_t quote, StopWindow* window)
{
	std::size_t i = quote;
	do
		i = NextStop(b, window, i + 1);
	while (i < b->size && b->bytes[i] != b->bytes[quote]);
	return i;
}

inline StopWindow StopsFrom(const Block* b, std::size_t at)
{
	if (at >= b->size)
		return StopWindow{at, 0};
	std::size_t end = b->size - at < 64 ? b->size : at + 64;
	return StopWindow{at, MarksBetween(b->marks->stops, at, end)};
}

// The first stop at or after k, which is at or after the window's start,
// or the block's size.
inline std::size_t NextStop(const Block* b, StopWindow* window, std::size_t k)
{
	if (k - window->at >= 64)
		*window = StopsFrom(b, k);
	std::uint64_t later = window->bits >> (k - window->at);
	if (later != 0)
		return k + static_cast<unsigned>(std::countr_zero(later));
	return NextMark(b->marks->stops, window->at + 64, b->size);
}

// Does for a whole tag what the states do over its bytes.
int ApplyWholeTag(Block* b, std::size_t start, std::size_t end, const TagShape& shape)
{
	TagScanner* s = b->scanner;
	if (shape.endTag) {
		if (shape.element == kSpan && CloseSpanLevel(s)) {
			KeepUpTo(b, start);
			b->runStart = end;
		}
		return 0;
	}
	bool language = shape.element == kSpan && IsLanguageSpan(shape.spaceAfterName, shape.hasLang);
	if (language) {
		KeepUpTo(b, start);
		b->runStart = end;
	}
	return EndStartTag(s, b->removedCount, shape.element, language, shape.selfClosing);
}

void BeginTag(TagScanner* s, std::int64_t at)
{
	s->pendingStart = at;
	s->fate = kOpenFate;
	s->held = 0;
	s->endTag = false;
	s->spaceAfterName = false;
	s->selfClosing = false;
}

void BeginName(TagScanner* s, bool endTag)
{
	s->endTag = endTag;
	s->element = kSpan | kScript | kStyle;
	s->nameLength = 0;
}

std::size_t StepLess(Block* b, std::size_t i, int* error)
{
	TagScanner* s = b->scanner;
	unsigned char c = b->bytes[i];
	if (IsAsciiLetter(c)) {
		BeginName(s, false);
		s->state = kTagName;
		return i;
	}
	if (c == '/') {
		s->state = kLessSlash;
		return i + 1;
	}
	*error = DecideKeep(b);
	s->state = c == '!' ? kBang : c == '?' ? kDeclaration : kText;
	return s->state == kText ? i : i + 1;
}

std::size_t StepLessSlash(Block* b, std::size_t i, int* error)
{
	TagScanner* s = b->scanner;
	if (IsAsciiLetter(b->bytes[i])) {
		BeginName(s, true);
		s->state = kTagName;
		if (!InDropLevel(&s->levels))
			*error = DecideKeep(b);
		return i;
	}
	*error = DecideKeep(b);
	s->state = kText;
	return i;
}

std::size_t StepBang(TagScanner* s, std::size_t i, unsigned char c)
{
	s->state = c == '-' ? kBangDash : kDeclaration;
	return c == '-' ? i + 1 : i;
}

std::size_t StepBangDash(TagScanner* s, std::size_t i, unsigned char c)
{
	if (c != '-') {
		s->state = kDeclaration;
		return i;
	}
	s->state = kComment;
	s->dashes = 2;  // "<!-->" and "<!--->" end where they stand
	return i + 1;
}

// The index after the comment's end, or size; dashes carries over blocks.
std::size_t ScanComment(TagScanner* s, const unsigned char* p, std::size_t i, std::size_t size)
{
	const void* gt = std::memchr(p + i, '>', size - i);
	std::size_t end = gt ? static_cast<std::size_t>(static_cast<const unsigned char*>(gt) - p) : size;
	unsigned char dashes = 0;
	std::size_t k = end;
	while (k > i && dashes < 2 && p[k - 1] == '-') {
		--k;
		++dashes;
	}
	if (k == i && dashes < 2)
		dashes = static_cast<unsigned char>(dashes + s->dashes < 2 ? dashes + s->dashes : 2);
	if (gt == nullptr) {
		s->dashes = dashes;
		return size;
	}
	if (dashes >= 2)
		s->state = kText;
	else
		s->dashes = 0;
	return end + 1;
}

std::size_t StepDeclaration(Block* b, std::size_t i)
{
	i = Find(b->bytes, i, b->size, '>');
	if (i < b->size) {
		b->scanner->state = kText;
		++i;
	}
	return i;
}

std::size_t StepQuotedValue(Block* b, std::size_t i)
{
	TagScanner* s = b->scanner;
	i = Find(b->bytes, i, b->size, s->quote);
	if (i < b->size) {
		s->state = kBeforeAttribute;
		s->selfClosing = false;
		++i;
	}
	return i;
}

std::size_t StepRawText(Block* b, std::size_t i)
{
	TagScanner* s = b->scanner;
	i = FindLessThan(b, i);
	if (i < b->size) {
		s->state = kRawEndTag;
		s->rawMatched = 1;
		++i;
	}
	return i;
}

// "</script" or "</style", then whitespace, '/' or '>': the end tag of the
// raw text, read on as any end tag's attributes.
std::size_t StepRawEndTag(TagScanner* s, std::size_t i, unsigned char c)
{
	const char* end = s->element == kScript ? "</script" : "</style";
	std::size_t length = s->element == kScript ? 8 : 7;
	if (s->rawMatched < length) {
		bool more = LowerAscii(c) == static_cast<unsigned char>(end[s->rawMatched]);
		s->rawMatched = static_cast<unsigned char>(s->rawMatched + 1);
		if (!more)
			s->state = kRawText;
		return more ? i + 1 : i;
	}
	if (!(IsSpace(c) || c == '/' || c == '>')) {
		s->state = kRawText;
		return i;
	}
	s->endTag = true;
	s->element = 0;
	s->selfClosing = false;
	s->state = kBeforeAttribute;
	return i;
}

// One byte in a tag's name or attributes. Returns the next index (i again
// where the byte is looked at in the next state) and sets *error.
std::size_t StepInTag(Block* b, std::size_t i, int* error)
{
	unsigned char c = b->bytes[i];
	switch (b->scanner->state) {
	case kTagName:
		return StepTagName(b, i, c, error);
	case kBeforeAttribute:
		return StepBetweenAttributes(b, i, c, error);
	case kAttributeName:
		return StepAttributeName(b, i, c, error);
	case kAfterAttributeName:
		return StepAfterAttributeName(b, i, c, error);
	case kBeforeValue:
		return StepBeforeValue(b, i, c, error);
	case kUnquotedValue:
		return StepUnquotedValue(b, i, c, error);
	default:
		return i;  // no other state is in a tag
	}
}

std::size_t StepTagName(Block* b, std::size_t i, unsigned char c, int* error)
{
	if (!(IsSpace(c) || c == '/' || c == '>')) {
		// Past the longest name told apart, the rest of the name is a run.
		if (b->scanner->nameLength > kLongestKnownName)
			return SkipTo(b->bytes, i, b->size, kSpaceByte | kSlashByte | kGreaterByte);
		*error = AddNameByte(b, c);
		return i + 1;
	}
	if ((*error = EndName(b, c)) != 0)
		return i;
	return StepBetweenAttributes(b, i, c, error);
}

// Narrows the names a tag may still have by its next byte. Only a span's
// tag can be cut, so any other is kept as soon as it is known.
int AddNameByte(Block* b, unsigned char c)
{
	TagScanner* s = b->scanner;
	for (const ElementName& name : kElementNames) {
		if ((s->element & name.bit) &&
		    (s->nameLength >= name.length || !IsLetterInAnyCase(c, name.lower[s->nameLength])))
			s->element &= static_cast<unsigned char>(~name.bit);
	}
	if (s->nameLength < 8)
		++s->nameLength;
	return (s->element & kSpan) || s->fate != kOpenFate ? 0 : DecideKeep(b);
}

// An end tag's fate is known with its name: a span's closes the innermost
// level and goes with it when that level was dropped.
int EndName(Block* b, unsigned char c)
{
	TagScanner* s = b->scanner;
	unsigned char element = 0;
	for (const ElementName& name : kElementNames) {
		if ((s->element & name.bit) && s->nameLength == name.length)
			element = name.bit;
	}
	s->element = element;
	if (element != kSpan)
		return DecideKeep(b);
	if (!s->endTag) {
		// Only "<span" and whitespace may begin a language span.
		s->spaceAfterName = IsSpace(c);
		return s->spaceAfterName ? 0 : DecideKeep(b);
	}
	if (!CloseSpanLevel(s))
		return DecideKeep(b);
	DecideCut(b);
	return 0;
}

std::size_t StepAttributeName(Block* b, std::size_t i, unsigned char c, int* error)
{
	TagScanner* s = b->scanner;
	if (c == '=') {
		StartValue(b);
		return i + 1;
	}
	if (IsSpace(c)) {
		s->state = kAfterAttributeName;
		return i + 1;
	}
	if (c == '/' || c == '>')
		return StepBetweenAttributes(b, i, c, error);
	// Only an open span tag cares what the attribute is named.
	if (s->fate != kOpenFate)
		return SkipTo(b->bytes, i, b->size, kSpaceByte | kSlashByte | kGreaterByte | kEqualsByte);
	s->langMatched = MatchLang(s->langMatched, c);
	return i + 1;
}

std::size_t StepAfterAttributeName(Block* b, std::size_t i, unsigned char c, int* error)
{
	TagScanner* s = b->scanner;
	if (IsSpace(c))
		return i + 1;
	if (c == '=') {
		StartValue(b);
		return i + 1;
	}
	if (c == '/' || c == '>')
		return StepBetweenAttributes(b, i, c, error);
	s->state = kAttributeName;
	s->langMatched = 0;
	return i;
}

std::size_t StepBeforeValue(Block* b, std::size_t i, unsigned char c, int* error)
{
	TagScanner* s = b->scanner;
	if (IsSpace(c))
		return i + 1;
	if (c == '"' || c == '\'') {
		s->quote = c;
		s->state = kQuotedValue;
		return i + 1;
	}
	if (c == '>')
		return StepBetweenAttributes(b, i, c, error);
	s->state = kUnquotedValue;
	return i + 1;
}

std::size_t StepUnquotedValue(Block* b, std::size_t i, unsigned char c, int* error)
{
	if (!IsSpace(c) && c != '>')
		return SkipTo(b->bytes, i, b->size, kSpaceByte | kGreaterByte);
	return StepBetweenAttributes(b, i, c, error);
}

// Between attributes: whitespace, '/', '>' or the start of a name.
std::size_t StepBetweenAttributes(Block* b, std::size_t i, unsigned char c, int* error)
{
	TagScanner* s = b->scanner;
	if (c == '>') {
		*error = EndTag(b, i);
		return i + 1;
	}
	if (PassBetweenAttributes(c, &s->selfClosing)) {
		s->state = kBeforeAttribute;
		return i + 1;
	}
	s->selfClosing = false;
	s->state = kAttributeName;
	s->langMatched = 0;
	if (c != '=')
		return i;
	s->langMatched = MatchLang(0, c);  // a name may begin with '='
	return i + 1;
}

// The attribute's value begins: an open span tag whose name had
// whitespace after it and whose attribute is lang is a language span.
void StartValue(Block* b)
{
	TagScanner* s = b->scanner;
	if (s->fate == kOpenFate && IsLanguageSpan(s->spaceAfterName, s->langMatched == 4))
		DecideCut(b);
	s->state = kBeforeValue;
}

// The '>' at index at ends the tag.
int EndTag(Block* b, std::size_t at)
{
	TagScanner* s = b->scanner;
	int error = DecideKeep(b);  // a span's tag without lang
	if (error != 0)
		return error;
	bool cut = s->fate == kCut;
	if (cut)
		b->runStart = at + 1;
	s->fate = kKept;
	s->state = kText;
	if (s->endTag)
		return 0;
	return EndStartTag(s, b->removedCount, s->element, cut, s->selfClosing);
}

// The bytes of "lang" an attribute name matched after one more byte, or
// kNoLang once it is no longer a start of it.
inline unsigned char MatchLang(unsigned char matched, unsigned char c)
{
	bool more = matched < 4 && IsLetterInAnyCase(c, "lang"[matched]);
	return more ? static_cast<unsigned char>(matched + 1) : kNoLang;
}

inline bool IsLangName(const unsigned char* name, std::size_t length)
{
	unsigned char matched = 0;
	for (std::size_t k = 0; k < length && matched != kNoLang; ++k)
		matched = MatchLang(matched, name[k]);
	return matched == 4;
}

// A span tag is a language span when whitespace follows its name and one
// of its attributes is lang with a value.
inline bool IsLanguageSpan(bool spaceAfterName, bool hasLang)
{
	return spaceAfterName && hasLang;
}

// Whitespace and '/' between attributes are passed over; the tag is
// self-closing when the last of them before its '>' is a '/'.
inline bool PassBetweenAttributes(unsigned char c, bool* selfClosing)
{
	if (!(kTagByteClasses.of[c] & (kSpaceByte | kSlashByte)))
		return false;
	*selfClosing = c == '/';
	return true;
}

// A start tag's '>': script and style hold raw text; a span opens a level,
// dropped for a language span, unless it closes itself: a page that writes
// "<span .../>" means an empty element, and taking a "</span>" for it
// would remove the closing tag of another span.
int EndStartTag(TagScanner* s, std::int64_t* removedCount, unsigned char element, bool language,
    bool selfClosing)
{
	if (element == kScript || element == kStyle) {
		s->element = element;
		s->state = kRawText;
		return 0;
	}
	if (element != kSpan)
		return 0;
	if (language)
		++*removedCount;
	if (!selfClosing && !PushLevel(&s->levels, language ? kDropLevel : kKeepLevel))
		return kStripOutOfMemory;
	return 0;
}

// A span's end tag closes the innermost level: true when it was dropped,
// so that the end tag goes too.
inline bool CloseSpanLevel(TagScanner* s)
{
	return CloseLevel(&s->levels);
}

// The open tag stays. Its bytes of this block are in the run already;
// those of earlier blocks are the hold and, past it, a replay.
int DecideKeep(Block* b)
{
	TagScanner* s = b->scanner;
	if (s->fate != kOpenFate)
		return 0;
	s->fate = kKept;
	std::int64_t start = s->pendingStart;
	s->pendingStart = -1;
	if (start >= s->fed)
		return 0;
	if (s->held > 0)
		b->sink->keep(b->sink->context, s->hold, s->held);
	std::int64_t heldEnd = start + static_cast<std::int64_t>(s->held);
	s->held = 0;
	return heldEnd < s->fed ? b->sink->replay(b->sink->context, heldEnd, s->fed) : 0;
}

// The open tag goes, through its '>': what came before it is handed on.
void DecideCut(Block* b)
{
	TagScanner* s = b->scanner;
	if (s->fate != kOpenFate)
		return;
	s->fate = kCut;
	if (s->pendingStart >= s->fed)
		KeepUpTo(b, static_cast<std::size_t>(s->pendingStart - s->fed));
	s->pendingStart = -1;
	s->held = 0;
}

void KeepUpTo(Block* b, std::size_t end)
{
	if (end > b->runStart)
		b->sink->keep(b->sink->context, reinterpret_cast<const char*>(b->bytes) + b->runStart,
		    end - b->runStart);
	b->runStart = end;
}

void HoldBytes(TagScanner* s, const unsigned char* bytes, std::size_t size)
{
	std::size_t room = s->holdLimit - s->held;
	std::size_t n = size < room ? size : room;
	if (n > 0)
		std::memcpy(s->hold + s->held, bytes, n);
	s->held += n;
}

// The index of the first byte at or after i of a class in mask, or size.
inline std::size_t SkipTo(const unsigned char* p, std::size_t i, std::size_t size, unsigned char mask)
{
	while (i < size && !(kTagByteClasses.of[p[i]] & mask))
		++i;
	return i;
}

inline std::size_t SkipSpaces(const unsigned char* p, std::size_t i, std::size_t size)
{
	while (i < size && IsSpace(p[i]))
		++i;
	return i;
}

// The index of the next c at or after i, or size. Most runs between tags
// and most quoted values are short, where a plain step costs less than a
// call.
inline std::size_t Find(const unsigned char* p, std::size_t i, std::size_t size, unsigned char c)
{
	std::size_t near = size - i < 16 ? size : i + 16;
	for (; i < near; ++i) {
		if (p[i] == c)
			return i;
	}
	if (i == size)
		return size;
	const void* found = std::memchr(p + i, c, size - i);
	return found ? static_cast<std::size_t>(static_cast<const unsigned char*>(found) - p) : size;
}

}  // namespace
