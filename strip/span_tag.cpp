#include "strip/span_tag.h"

#include <cstring>

#include "strip/ascii.h"

namespace {

// What a byte is to the reading of a tag: one look-up a byte, as every
// byte of an attribute is tested against the same few.
enum ByteClass : unsigned char {
	kNameByte,   // goes on a name or an unquoted value
	kSpaceByte,  // IsTagSpace
	kSlashByte,  // '/': ends a name; between attributes, passed over
	kEndByte,    // '>'
	kEqualsByte, // '='
	kQuoteByte,  // '"' or '\'': begins a quoted value
};

struct ByteClasses {
	unsigned char of[256];
};

constexpr ByteClasses MakeByteClasses()
{
	ByteClasses classes{};
	for (int c = 0; c < 256; ++c)
		classes.of[c] = IsTagSpace(static_cast<unsigned char>(c)) ? kSpaceByte : kNameByte;
	classes.of['/'] = kSlashByte;
	classes.of['>'] = kEndByte;
	classes.of['='] = kEqualsByte;
	classes.of['"'] = kQuoteByte;
	classes.of['\''] = kQuoteByte;
	return classes;
}

constexpr ByteClasses kClasses = MakeByteClasses();

inline unsigned char ClassOf(unsigned char c)
{
	return kClasses.of[c];
}

// A name ends at whitespace, '/', '>' or '='; a quote goes on it.
inline bool EndsName(unsigned char c)
{
	unsigned char kind = ClassOf(c);
	return kind != kNameByte && kind != kQuoteByte;
}

std::size_t SkipSpaces(const unsigned char* p, std::size_t k, std::size_t size)
{
	while (k < size && ClassOf(p[k]) == kSpaceByte)
		++k;
	return k;
}

bool IsLang(const unsigned char* name, std::size_t length)
{
	return length == 4 && IsLetterInAnyCase(name[0], 'l') && IsLetterInAnyCase(name[1], 'a') &&
	    IsLetterInAnyCase(name[2], 'n') && IsLetterInAnyCase(name[3], 'g');
}

// The index after the quote that closes the value whose opening quote is
// at k, or size when none does. Most values are a few bytes: they are
// stepped through, and only a long one is searched for its quote.
std::size_t QuotedValueEnd(const unsigned char* p, std::size_t k, std::size_t size)
{
	constexpr std::size_t kShortValue = 24;
	unsigned char quote = p[k];
	std::size_t stepped = size - k - 1 < kShortValue ? size : k + 1 + kShortValue;
	for (std::size_t j = k + 1; j < stepped; ++j) {
		if (p[j] == quote)
			return j + 1;
	}
	if (stepped == size)
		return size;
	const void* close = std::memchr(p + stepped, quote, size - stepped);
	return close == nullptr ? size : static_cast<std::size_t>(static_cast<const unsigned char*>(close) - p) + 1;
}

std::size_t ReadValue(const unsigned char* p, std::size_t k, std::size_t size);

// The attribute at k, whose first byte is no space, '/' or '>' (an '='
// there begins its name): the index after it, or size when a quoted
// value does not close.
std::size_t ReadAttribute(const unsigned char* p, std::size_t k, std::size_t size, bool* hasLang)
{
	std::size_t name = k++;
	while (k < size && !EndsName(p[k]))
		++k;
	std::size_t equals = SkipSpaces(p, k, size);
	if (equals == size || p[equals] != '=')
		return k;
	if (IsLang(p + name, k - name))
		*hasLang = true;
	return ReadValue(p, equals + 1, size);
}

// The value after an attribute's '=' at k - 1: the index after it.
std::size_t ReadValue(const unsigned char* p, std::size_t k, std::size_t size)
{
	std::size_t value = SkipSpaces(p, k, size);
	if (value < size && ClassOf(p[value]) == kQuoteByte)
		return QuotedValueEnd(p, value, size);
	while (value < size && ClassOf(p[value]) != kSpaceByte && p[value] != '>')
		++value;
	return value;
}

}  // namespace

SpanTagReading ReadSpanTag(const char* bytes, std::size_t size)
{
	const auto* p = reinterpret_cast<const unsigned char*>(bytes);
	if (size > kSpanTagReach)
		size = kSpanTagReach;
	SpanTagReading reading{.ended = false, .hasLang = false, .end = size};
	std::size_t k = 5;
	// The form editors write, lang first, takes no step of the general
	// reading for its name; what follows its value is read as any
	// attribute is.
	if (size > 10 && ClassOf(p[5]) == kSpaceByte && IsLang(p + 6, 4) && p[10] == '=') {
		reading.hasLang = true;
		k = ReadValue(p, 11, size);
	}
	for (;;) {
		while (k < size && (ClassOf(p[k]) == kSpaceByte || ClassOf(p[k]) == kSlashByte))
			++k;
		if (k >= size)
			return reading;
		if (p[k] == '>') {
			reading.ended = true;
			reading.end = k + 1;
			return reading;
		}
		k = ReadAttribute(p, k, size, &reading.hasLang);
	}
}

std::size_t ClosingTagEnd(const char* bytes, std::size_t size)
{
	// "</span" holds no '>': most closing tags end right after it.
	if (size > 6 && bytes[6] == '>')
		return 7;
	const void* close = std::memchr(bytes, '>', size);
	return close == nullptr ? 0 : static_cast<std::size_t>(static_cast<const char*>(close) - bytes) + 1;
}
