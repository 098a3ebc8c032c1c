// How a scan writes the line ends it keeps. The scans read every byte as
// it is on disk; only the writing of a bare LF differs.
#ifndef QUELLMARK_STRIP_LINE_ENDS_H
#define QUELLMARK_STRIP_LINE_ENDS_H

#include "platform/platform.h"

enum LineEnds : unsigned char {
	kKeepLineEnds,  // every line end as it was: LF, CR LF or a lone CR
	kBareLfAsCrLf,  // an LF with no CR before it as CR LF, as Windows' text mode writes it
};

// The rule a page is cleaned with unless the user chooses the other one:
// the line ends the system's text mode writes.
inline LineEnds SystemLineEnds()
{
	return TextModeWritesCrLf() ? kBareLfAsCrLf : kKeepLineEnds;
}

#endif
