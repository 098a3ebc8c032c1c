// The user's language and character set, from the locale variables in
// the order in which the C library consults them.
#include "platform/posix/locale.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "strip/ascii.h"

namespace {

const char* const kMessageVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
const char* const kCharacterVariables[] = {"LC_ALL", "LC_CTYPE", "LANG"};

template <std::size_t N>
const char* FirstSetVariable(const char* const (&names)[N])
{
	for (const char* name : names) {
		const char* value = std::getenv(name);
		if (value != nullptr && value[0] != '\0')
			return value;
	}
	return nullptr;
}

// "ja_JP.UTF-8@modifier" names "UTF-8".
bool CopyCodeset(const char* locale, char* buffer, std::size_t size)
{
	if (locale == nullptr)
		return false;
	const char* dot = std::strchr(locale, '.');
	if (dot == nullptr)
		return false;
	std::size_t length = std::strcspn(dot + 1, "@");
	if (length == 0 || length >= size)
		return false;
	std::memcpy(buffer, dot + 1, length);
	buffer[length] = '\0';
	return true;
}

}  // namespace

// "ja", "ja_JP.UTF-8", "ja_JP.SJIS@euro" and the alias "japanese" all
// begin with the language's code.
bool IsJapaneseLocale()
{
	const char* locale = FirstSetVariable(kMessageVariables);
	return locale != nullptr && std::strncmp(locale, "ja", 2) == 0;
}

bool FindLocaleCodeset(char* buffer, std::size_t size)
{
	// A locale such as "C" names no character set; the one that chose the
	// language may ("LC_MESSAGES=ja_JP.UTF-8").
	return CopyCodeset(FirstSetVariable(kCharacterVariables), buffer, size) ||
	    CopyCodeset(FirstSetVariable(kMessageVariables), buffer, size);
}

bool IsShiftJisName(const char* codeset)
{
	static const char* const kNames[] = {"sjis", "shiftjis", "cp932", "windows31j", "mskanji", "ibm943", "ms932"};
	char folded[32];
	std::size_t length = 0;
	for (const char* at = codeset; *at != '\0' && length + 1 < sizeof folded; ++at) {
		char c = *at;
		if (c == '-' || c == '_')
			continue;
		folded[length++] = LowerAscii(c);
	}
	folded[length] = '\0';
	for (const char* name : kNames) {
		if (std::strcmp(folded, name) == 0)
			return true;
	}
	return false;
}
