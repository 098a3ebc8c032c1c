// Everything done for one path: the HTML name test, the temporary and backup
// names beside it, the cleaning run, the report on the console, and putting
// the cleaned copy in the file's place.
#ifndef QUELLMARK_FILEJOB_HTML_FILE_JOB_H
#define QUELLMARK_FILEJOB_HTML_FILE_JOB_H

#include <cstddef>

// Path buffers hold MAX_PATH bytes, the terminator included.
constexpr std::size_t kPathBufferSize = 260;

// True when the path ends in ".htm" or ".html", in any case.
bool IsHtmlName(const char* path);

// Puts extension in place of the name's extension: the text from the last
// '.' of the last path component, seen under the lead-byte rule. With no
// such dot the extension is appended. Returns false, leaving name as it
// was, when the result would not fit capacity bytes.
bool MakeSiblingName(char* name, std::size_t capacity, const char* extension);

void ProcessHtmlFile(const char* path);

#endif
