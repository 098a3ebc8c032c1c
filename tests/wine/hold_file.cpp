// Holds a file open as another program would, until its input ends.
//
//   hold_file SHARE PATH
//
// SHARE is the share mode of the open: "read" (others may only read) or
// "none". The file is opened for reading and writing, "held" is written
// to standard output once it is open, and the file stays open until the
// standard input is closed. Exits 1 when the file cannot be opened.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
	if (argc != 3) {
		std::fprintf(stderr, "usage: hold_file read|none PATH\n");
		return 2;
	}
	DWORD share = std::strcmp(argv[1], "read") == 0 ? FILE_SHARE_READ : 0;
	HANDLE file = CreateFileA(argv[2], GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
	    FILE_ATTRIBUTE_NORMAL, nullptr);
	if (file == INVALID_HANDLE_VALUE) {
		std::printf("could not open %s: error %lu\n", argv[2], GetLastError());
		return 1;
	}
	std::printf("held\n");
	std::fflush(stdout);
	char buffer[64];
	DWORD got = 0;
	HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
	while (ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0) {
	}
	CloseHandle(file);
	return 0;
}
