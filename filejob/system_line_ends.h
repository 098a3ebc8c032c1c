// The rule a page is cleaned with unless the user chooses the other one:
// the line ends the system's text mode writes.
#ifndef QUELLMARK_FILEJOB_SYSTEM_LINE_ENDS_H
#define QUELLMARK_FILEJOB_SYSTEM_LINE_ENDS_H

#include "platform/files.h"
#include "strip/line_ends.h"

inline LineEnds SystemLineEnds()
{
	return TextModeWritesCrLf() ? kBareLfAsCrLf : kKeepLineEnds;
}

#endif
