// Prints the short (8.3) form of a path, as an old program or a script
// of the DOS era would name the file:
//
//   short_name PATH
//
// Exits 1, printing nothing, when the system has no short form for it.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv)
{
	if (argc != 2) {
		std::fprintf(stderr, "usage: short_name PATH\n");
		return 2;
	}
	char buffer[MAX_PATH];
	DWORD length = GetShortPathNameA(argv[1], buffer, sizeof buffer);
	if (length == 0 || length >= sizeof buffer)
		return 1;
	std::printf("%s\n", buffer);
	return 0;
}
