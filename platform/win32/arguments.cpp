// Command-line arguments on Windows, from the wide command line: the
// runtime's narrow argv has every character the code page lacks replaced
// by a look-alike or '?', and could name a different file.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <shellapi.h>

#include <string>

#include "platform/console.h"
#include "platform/win32/wide_text.h"

namespace {

// The wide arguments, split once by the rules the runtime also uses.
wchar_t** WideArguments(int* count)
{
	static wchar_t** arguments = nullptr;
	static int argumentCount = 0;
	if (arguments == nullptr)
		arguments = CommandLineToArgvW(GetCommandLineW(), &argumentCount);
	*count = arguments != nullptr ? argumentCount : 0;
	return arguments;
}

}  // namespace

int CountProgramArguments(int argc)
{
	int count = 0;
	return WideArguments(&count) != nullptr ? count : argc;
}

const char* ProgramArgument(char** argv, int index, PathKind* kind)
{
	static std::string argument;
	int count = 0;
	wchar_t** arguments = WideArguments(&count);
	if (arguments == nullptr || index >= count) {
		*kind = kCodePagePath;
		return argv[index];
	}
	argument = FromWideName(arguments[index], lstrlenW(arguments[index]), kind);
	return argument.c_str();
}
