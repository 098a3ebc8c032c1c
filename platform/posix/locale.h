// What the locale variables say, read from the environment itself: a
// locale need not be installed for its name to tell the user's language
// and the terminal's character set.
#ifndef QUELLMARK_PLATFORM_POSIX_LOCALE_H
#define QUELLMARK_PLATFORM_POSIX_LOCALE_H

#include <cstddef>

// The character set that the locale names ("UTF-8" in "ja_JP.UTF-8"), into
// buffer; false when no locale variable names one.
bool FindLocaleCodeset(char* buffer, std::size_t size);

// True for the names under which Shift-JIS goes (SJIS, Shift_JIS, CP932...).
bool IsShiftJisName(const char* codeset);

#endif
