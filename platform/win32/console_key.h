// How the codes of the C runtime's console reads make one key.
#ifndef QUELLMARK_PLATFORM_WIN32_CONSOLE_KEY_H
#define QUELLMARK_PLATFORM_WIN32_CONSOLE_KEY_H

#include <windows.h>

// _getch gives one of these before the second code of a key that has no
// character (arrows, function keys).
constexpr int kExtendedPrefix = 0xE0;

// The key whose first code _getch gave (0 to 255), the codes that belong
// to it taken with takeNext (which gives -1 when none waits): a key without
// a character is reported as kExtendedPrefix, a character of two bytes in
// codePage as its first byte. Neither second code is ever a key of its own.
int KeyOfConsoleCodes(int first, UINT codePage, int (*takeNext)(void* context), void* context);

#endif
