// How a scan writes the line ends it keeps. The scans read every byte as
// it is on disk; only the writing of a bare LF differs.
#ifndef QUELLMARK_STRIP_LINE_ENDS_H
#define QUELLMARK_STRIP_LINE_ENDS_H

enum LineEnds : unsigned char {
	kKeepLineEnds,  // every line end as it was: LF, CR LF or a lone CR
	kBareLfAsCrLf,  // an LF with no CR before it as CR LF, as Windows' text mode writes it
};

#endif
