// Text written out, as the core's reports and the front end's prompts both
// write it: to the console, to standard output, and a diff's header names.
#ifndef QUELLMARK_PLATFORM_OUTPUT_H
#define QUELLMARK_PLATFORM_OUTPUT_H

#include <cstddef>

// Writes a text of the current path kind's code page so that it is on the
// console before the program goes on: to a pipe or a file the bytes as
// they stand; on a Windows console of another code page as characters.
void WriteConsoleBytes(const char* bytes, std::size_t size);

// WriteConsoleBytes for bytes whose line ends are their own: to a pipe
// or a file not one byte is changed (no CR is added before an LF on
// Windows), so that a diff of a page applies to the page.
void WriteOutputAsIs(const char* bytes, std::size_t size);

// Writes bytes to standard output as they stand and flushes them. An
// output that went away never stops the run.
void WriteStandardOutput(const char* bytes, std::size_t size);

// True once a write to standard output has failed.
bool ConsoleOutputFailed();

// True when standard output is a terminal or console window.
bool IsConsoleOutput();

// A page's name as a diff's header gives it, so that patch -p0 and git
// apply find the page: on Windows with '/' for each separator, and in the
// encoding the rest of the output has (see WriteConsoleBytes); elsewhere
// as it is. Uses buffer (size bytes) where it must.
const char* DiffHeaderName(const char* name, char* buffer, std::size_t size);

#endif
