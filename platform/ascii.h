// ASCII case folding, the one rule for it: only 'A' to 'Z' fold, to 'a' to
// 'z'. Every other byte, 0x80 and more included, stays as it is, whatever
// the locale, so that bytes of the system's code page are never taken for
// letters.
#ifndef QUELLMARK_PLATFORM_ASCII_H
#define QUELLMARK_PLATFORM_ASCII_H

inline unsigned char LowerAscii(unsigned char c)
{
	return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

inline char LowerAscii(char c)
{
	return static_cast<char>(LowerAscii(static_cast<unsigned char>(c)));
}

inline bool IsAsciiLetter(unsigned char c)
{
	unsigned char lower = LowerAscii(c);
	return lower >= 'a' && lower <= 'z';
}

#endif
