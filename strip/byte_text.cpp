#include "strip/byte_text.h"

namespace {

unsigned char Fold(unsigned char c)
{
	return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 0x20) : c;
}

}  // namespace

bool MatchTagPrefix(const char* text, const char* pattern)
{
	for (; *text != '\0' && *pattern != '\0'; ++text, ++pattern) {
		if (Fold(static_cast<unsigned char>(*text)) != Fold(static_cast<unsigned char>(*pattern)))
			return false;
	}
	return true;
}

bool MatchTagPrefixBytes(const char* text, std::size_t length, const char* pattern)
{
	for (std::size_t i = 0; i < length && pattern[i] != '\0'; ++i) {
		if (Fold(static_cast<unsigned char>(text[i])) != Fold(static_cast<unsigned char>(pattern[i])))
			return false;
	}
	return true;
}

std::size_t FindDelimiter(const char* text, std::size_t length, char delimiter)
{
	std::size_t i = 0;
	while (i < length) {
		if (text[i] == delimiter)
			return i;
		i += IsLeadByte(text[i]) ? 2 : 1;
	}
	return length;
}
