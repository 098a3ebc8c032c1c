// ASCII case folding, the one rule for it: only 'A' to 'Z' fold, to 'a' to
// 'z'. Every other byte, 0x80 and more included, stays as it is, whatever
// the locale, so that bytes of the system's code page are never taken for
// letters.
#ifndef QUELLMARK_STRIP_ASCII_H
#define QUELLMARK_STRIP_ASCII_H

inline unsigned char LowerAscii(unsigned char c)
{
	return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

inline char LowerAscii(char c)
{
	return static_cast<char>(LowerAscii(static_cast<unsigned char>(c)));
}

inline char UpperAscii(char c)
{
	return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

// LowerAscii(c) == lower for a small letter lower, in one step: c | 0x20
// folds 'A' to 'Z' onto 'a' to 'z', and of all other bytes only those it
// leaves no letter.
inline bool IsLetterInAnyCase(unsigned char c, char lower)
{
	return (c | 0x20) == static_cast<unsigned char>(lower);
}

inline bool IsAsciiLetter(unsigned char c)
{
	return static_cast<unsigned char>((c | 0x20) - 'a') < 26;
}

#endif
