#include "strip/span_tag.h"

#include <cstring>

#include "strip/ascii.h"

namespace {

bool EndsName(unsigned char c)
{
	return IsTagSpace(c) || c == '/' || c == '>' || c == '=';
}

std::size_t SkipSpaces(const unsigned char* p, std::size_t k, std::size_t size)
{
	while (k < size && IsTagSpace(p[k]))
		++k;
	return k;
}

bool IsLang(const unsigned char* name, std::size_t length)
{
	return length == 4 && IsLetterInAnyCase(name[0], 'l') && IsLetterInAnyCase(name[1], 'a') &&
	    IsLetterInAnyCase(name[2], 'n') && IsLetterInAnyCase(name[3], 'g');
}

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
	std::size_t value = SkipSpaces(p, equals + 1, size);
	if (value < size && (p[value] == '"' || p[value] == '\'')) {
		const void* close = std::memchr(p + value + 1, p[value], size - value - 1);
		return close == nullptr ? size : static_cast<std::size_t>(static_cast<const unsigned char*>(close) - p) + 1;
	}
	while (value < size && !IsTagSpace(p[value]) && p[value] != '>')
		++value;
	return value;
}

}  // namespace

SpanPattern SpanPatternAt(const char* bytes, std::size_t size)
{
	const auto* p = reinterpret_cast<const unsigned char*>(bytes);
	bool closing = size > 1 && p[1] == '/';
	std::size_t name = closing ? 2 : 1;
	if (size < name + 4 || !IsLetterInAnyCase(p[name], 's') || !IsLetterInAnyCase(p[name + 1], 'p') ||
	    !IsLetterInAnyCase(p[name + 2], 'a') || !IsLetterInAnyCase(p[name + 3], 'n'))
		return kNoSpanPattern;
	if (closing)
		return kSpanClose;
	return size > 5 && IsTagSpace(p[5]) ? kSpanWithSpace : kOtherSpanStart;
}

SpanTagReading ReadSpanTag(const char* bytes, std::size_t size)
{
	const auto* p = reinterpret_cast<const unsigned char*>(bytes);
	if (size > kSpanTagReach)
		size = kSpanTagReach;
	SpanTagReading reading{.ended = false, .hasLang = false, .end = size};
	std::size_t k = 5;
	for (;;) {
		while (k < size && (IsTagSpace(p[k]) || p[k] == '/'))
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
	const void* close = std::memchr(bytes, '>', size);
	return close == nullptr ? 0 : static_cast<std::size_t>(static_cast<const char*>(close) - bytes) + 1;
}
