#include "filejob/page_encoding.h"

bool IsUtf16Page(FileHandle page)
{
	unsigned char mark[2] = {0, 0};
	int error = 0;
	if (SeekFile(page, 0) != 0)
		return false;
	long got = ReadFileBytes(page, mark, sizeof mark, &error);
	// A page that cannot be read here meets the same failure in its scan,
	// which reports it.
	if (SeekFile(page, 0) != 0 || got != static_cast<long>(sizeof mark))
		return false;
	return (mark[0] == 0xFF && mark[1] == 0xFE) || (mark[0] == 0xFE && mark[1] == 0xFF);
}
