// A line typed at standard input, read byte by byte so that nothing after
// it is taken from the keys.
#include <cerrno>
#include <cstddef>

#include <unistd.h>

#include "platform/console.h"

LineRead ReadInputLine(char* line, std::size_t size)
{
	std::size_t length = 0;
	bool fits = true;
	for (;;) {
		char byte;
		ssize_t got = read(STDIN_FILENO, &byte, 1);
		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0) {
			if (length == 0 && fits)
				return kLineEnded;
			break;
		}
		if (byte == '\n')
			break;
		if (length + 1 < size)
			line[length++] = byte;
		else
			fits = false;
	}
	if (length > 0 && line[length - 1] == '\r')
		--length;
	line[length] = '\0';
	return fits ? kLineRead : kLineTooLong;
}
