// Byte-text rules shared by the stripper and the file job. Text is bytes in
// the system's code page; nothing here decodes or converts it.
#ifndef QUELLMARK_STRIP_BYTE_TEXT_H
#define QUELLMARK_STRIP_BYTE_TEXT_H

#include <cstddef>

#include "strip/ascii.h"

// Case-blind prefix test, as the file job tests names with it: true when
// text begins with pattern, ASCII letters folded.
bool MatchTagPrefix(const char* text, const char* pattern);

// Lead-byte rule: a byte of 0x80 or more starts a two-byte character whose
// second byte is passed over unexamined. Returns the index of the first
// delimiter seen in text[0, length), or length when there is none.
std::size_t FindDelimiter(const char* text, std::size_t length, char delimiter);

inline bool IsLeadByte(char c)
{
	return static_cast<unsigned char>(c) >= 0x80;
}

#endif
