#include "filejob/report.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

void Report(const char* format, ...)
{
	// Most reports are a line with a path or two; a longer one is formatted
	// on the heap rather than cut short.
	char text[1024];
	std::va_list arguments;
	va_start(arguments, format);
	int length = std::vsnprintf(text, sizeof text, format, arguments);
	va_end(arguments);
	if (length < 0)
		return;
	if (static_cast<std::size_t>(length) < sizeof text) {
		WriteConsoleBytes(text, static_cast<std::size_t>(length));
		return;
	}
	char* longer = static_cast<char*>(std::malloc(static_cast<std::size_t>(length) + 1));
	if (longer == nullptr) {
		WriteConsoleBytes(text, sizeof text - 1);
		return;
	}
	va_start(arguments, format);
	std::vsnprintf(longer, static_cast<std::size_t>(length) + 1, format, arguments);
	va_end(arguments);
	WriteConsoleBytes(longer, static_cast<std::size_t>(length));
	std::free(longer);
}
