// How a scan writes the line ends it keeps. The scans read every byte as
// it is on disk; only the writing of a bare LF differs.
#ifndef QUELLMARK_STRIP_LINE_ENDS_H
#define QUELLMARK_STRIP_LINE_ENDS_H

#include <cstddef>

enum LineEnds : unsigned char {
	kKeepLineEnds,  // every line end as it was: LF, CR LF or a lone CR
	kBareLfAsCrLf,  // an LF with no CR before it as CR LF, as Windows' text mode writes it
};

// Whether the LF at bytes[at] goes out as CR LF. before is the input byte
// before bytes[0].
inline bool WritesCrLf(LineEnds lineEnds, const char* bytes, std::size_t at, char before)
{
	return lineEnds == kBareLfAsCrLf && (at > 0 ? bytes[at - 1] : before) != '\r';
}

#endif
