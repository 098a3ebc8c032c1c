#include "platform/win32/wide_text.h"

UINT CodePageOfPaths()
{
	return CurrentPathKind() == kUtf8Path ? CP_UTF8 : CP_ACP;
}

int ToWidePath(const char* path, std::wstring* wide)
{
	if (WalkedNameAsWide(path, wide))
		return 0;
	return ToWideText(path, wide);
}

int ToWideText(const char* path, std::wstring* wide)
{
	UINT codePage = CodePageOfPaths();
	// A UTF-8 name was made from a wide one and must come back whole; a
	// code page name converts as the A calls would convert it.
	DWORD flags = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
	int length = MultiByteToWideChar(codePage, flags, path, -1, nullptr, 0);
	if (length <= 0)
		return ERROR_INVALID_NAME;
	wide->resize(static_cast<std::size_t>(length));
	MultiByteToWideChar(codePage, flags, path, -1, &(*wide)[0], length);
	wide->resize(static_cast<std::size_t>(length - 1));
	return 0;
}

namespace {

// The system code page's bytes of a wide text, false when some character
// does not convert exactly and back.
bool ToCodePageExactly(const wchar_t* text, int length, std::string* bytes)
{
	bytes->clear();
	if (length == 0)
		return true;
	BOOL usedDefault = FALSE;
	int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, length, nullptr, 0,
	    nullptr, &usedDefault);
	if (size <= 0 || usedDefault)
		return false;
	bytes->resize(static_cast<std::size_t>(size));
	WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, length, &(*bytes)[0], size, nullptr,
	    &usedDefault);
	if (usedDefault)
		return false;
	// What comes back must be the very name: a code page that reads two
	// characters as one byte sequence would otherwise name another file.
	int back = MultiByteToWideChar(CP_ACP, 0, bytes->data(), size, nullptr, 0);
	if (back != length)
		return false;
	std::wstring again(static_cast<std::size_t>(back), L'\0');
	MultiByteToWideChar(CP_ACP, 0, bytes->data(), size, &again[0], back);
	return again.compare(0, again.size(), text, static_cast<std::size_t>(length)) == 0;
}

// UTF-8, with a lone surrogate written as its own three bytes: such a name
// then fails the strict conversion back, and no file call gets it with a
// replacement character in its place.
std::string ToUtf8(const wchar_t* name, int length)
{
	std::string bytes;
	for (int i = 0; i < length; ++i) {
		unsigned long c = static_cast<unsigned short>(name[i]);
		if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && name[i + 1] >= 0xDC00 &&
		    name[i + 1] < 0xE000) {
			c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<unsigned short>(name[i + 1]) - 0xDC00);
			++i;
		}
		if (c < 0x80) {
			bytes += static_cast<char>(c);
		} else if (c < 0x800) {
			bytes += static_cast<char>(0xC0 | (c >> 6));
			bytes += static_cast<char>(0x80 | (c & 0x3F));
		} else if (c < 0x10000) {
			bytes += static_cast<char>(0xE0 | (c >> 12));
			bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
			bytes += static_cast<char>(0x80 | (c & 0x3F));
		} else {
			bytes += static_cast<char>(0xF0 | (c >> 18));
			bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
			bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
			bytes += static_cast<char>(0x80 | (c & 0x3F));
		}
	}
	return bytes;
}

}  // namespace

PathKind KindOfWideName(const wchar_t* name, int length)
{
	std::string bytes;
	return ToCodePageExactly(name, length, &bytes) ? kCodePagePath : kUtf8Path;
}

std::string WideNameAs(const wchar_t* name, int length, PathKind kind)
{
	std::string bytes;
	if (kind == kCodePagePath && ToCodePageExactly(name, length, &bytes))
		return bytes;
	return ToUtf8(name, length);
}

std::string FromWideName(const wchar_t* name, int length, PathKind* kind)
{
	*kind = KindOfWideName(name, length);
	return WideNameAs(name, length, *kind);
}
