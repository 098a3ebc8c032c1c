// Between the program's byte texts and the wide texts of the W calls. A
// path is read in the code page of its kind: the system's (as the A calls
// read it) or UTF-8.
#ifndef QUELLMARK_PLATFORM_WIN32_WIDE_TEXT_H
#define QUELLMARK_PLATFORM_WIN32_WIDE_TEXT_H

#include <windows.h>

#include <string>

#include "platform/path_kind.h"

// The code page in which texts of the current path kind are bytes.
UINT CodePageOfPaths();

// The path as the W calls take it: 0, or an error code for the report when
// it does not convert, so that no call gets a different name. A name of a
// walk under way comes in its full form (see BeginFolderWalk).
int ToWidePath(const char* path, std::wstring* wide);

// The text of the current kind as wide characters, converted and nothing
// more: 0, or ERROR_INVALID_NAME when it does not convert.
int ToWideText(const char* text, std::wstring* wide);

// For a path below the root of the walk under way: its full "\\?\" form,
// which the system takes exactly as it is written. False for any other path.
bool WalkedNameAsWide(const char* path, std::wstring* wide);

// True while a walk is under way (between BeginFolderWalk and EndFolderWalk).
bool IsWalkUnderWay();

// True for the root of the walk under way, as the user named it.
bool IsWalkRoot(const char* path);

// The folder handle of a walk's listing, held until the walk ends. False
// when no walk is under way (the caller closes it then).
bool HoldWalkedFolder(HANDLE folder);

// A wide name as the program holds it: the system code page's bytes when
// that code page holds every character exactly (no best fit, no default
// character), else UTF-8.
std::string FromWideName(const wchar_t* name, int length, PathKind* kind);

// The kind FromWideName gives a name, and the name's bytes in a given kind
// (UTF-8 also for a code-page kind the name does not fit).
PathKind KindOfWideName(const wchar_t* name, int length);
std::string WideNameAs(const wchar_t* name, int length, PathKind kind);

#endif
