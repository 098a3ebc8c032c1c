#include "strip/byte_text.h"

#include <cstdint>
#include <cstring>

namespace {

std::size_t FindLeadByte(const char* text, std::size_t from, std::size_t to);
std::size_t FindByte(const char* text, std::size_t from, std::size_t to, char c);

}  // namespace

bool MatchTagPrefix(const char* text, const char* pattern)
{
	for (; *pattern != '\0'; ++text, ++pattern) {
		if (*text == '\0' || LowerAscii(*text) != LowerAscii(*pattern))
			return false;
	}
	return true;
}

// Short tags end within a few bytes, where a plain step costs least.
// Longer ones are mostly ASCII: find the delimiter at once, then make sure
// no lead byte before it hides it, stepping over each lead byte and its
// partner where there are.
std::size_t FindDelimiter(const char* text, std::size_t length, char delimiter)
{
	std::size_t i = 0;
	std::size_t near = length < 16 ? length : 16;
	while (i < near) {
		if (text[i] == delimiter)
			return i;
		i += IsLeadByte(text[i]) ? 2 : 1;
	}
	if (i >= length)
		return length;
	std::size_t hit = FindByte(text, i, length, delimiter);
	for (;;) {
		std::size_t lead = FindLeadByte(text, i, hit);
		if (lead == hit)
			return hit;
		i = lead + 2;
		if (i >= length)
			return length;
		if (hit < i)
			hit = FindByte(text, i, length, delimiter);
	}
}

namespace {

// The index of the first byte of 0x80 or more in text[from, to), or to.
std::size_t FindLeadByte(const char* text, std::size_t from, std::size_t to)
{
	const std::uint64_t highs = 0x8080808080808080u;
	std::size_t i = from;
	for (; to - i >= 8; i += 8) {
		std::uint64_t word;
		std::memcpy(&word, text + i, 8);
		if ((word & highs) != 0)
			break;
	}
	for (; i < to; ++i) {
		if (IsLeadByte(text[i]))
			return i;
	}
	return to;
}

// The index of the first c in text[from, to), or to.
std::size_t FindByte(const char* text, std::size_t from, std::size_t to, char c)
{
	const void* found = std::memchr(text + from, c, to - from);
	return found ? static_cast<std::size_t>(static_cast<const char*>(found) - text) : to;
}

}  // namespace
