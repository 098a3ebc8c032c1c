// Command-line arguments on POSIX: the bytes as the shell gave them.
#include "platform/console.h"

int CountProgramArguments(int argc)
{
	return argc;
}

const char* ProgramArgument(char** argv, int index, PathKind* kind)
{
	*kind = kCodePagePath;
	return argv[index];
}
