// Names with * and ? expanded as a shell would, in byte order whatever the
// locale, so that the same pattern always gives the same pages in the
// same order.
#include <cstdlib>
#include <cstring>

#include <glob.h>

#include "platform/console.h"

namespace {

int CompareBytes(const void* a, const void* b)
{
	return std::strcmp(*static_cast<char* const*>(a), *static_cast<char* const*>(b));
}

}  // namespace

bool IsPatternByte(char byte)
{
	return byte == '*' || byte == '?' || byte == '[' || byte == '\\';
}

std::size_t EscapeForPattern(const char* text, char* out, std::size_t size)
{
	std::size_t length = 0;
	for (const char* at = text; *at != '\0'; ++at) {
		std::size_t need = IsPatternByte(*at) ? 2 : 1;
		if (length + need >= size)
			return 0;
		if (need == 2)
			out[length++] = '\\';
		out[length++] = *at;
	}
	out[length] = '\0';
	return length;
}

long ExpandPattern(const char* pattern, PatternMatchVisit visit, void* context)
{
	glob_t found = {};
	int result = glob(pattern, GLOB_NOSORT, nullptr, &found);
	if (result == GLOB_NOMATCH) {
		globfree(&found);
		return 0;
	}
	if (result != 0) {
		globfree(&found);
		return -1;
	}
	std::qsort(found.gl_pathv, found.gl_pathc, sizeof found.gl_pathv[0], CompareBytes);
	long count = 0;
	for (std::size_t i = 0; i < found.gl_pathc; ++i) {
		if (!visit(context, found.gl_pathv[i]))
			break;
		++count;
	}
	globfree(&found);
	return count;
}
