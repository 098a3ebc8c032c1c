// Whether a file at a page's temporary name is the partial copy that a
// scan of the page left there: a page in "Error -1" keeps what was copied
// before the tag that does not end, to show where the scan stopped.
#ifndef QUELLMARK_FILEJOB_PARTIAL_COPY_H
#define QUELLMARK_FILEJOB_PARTIAL_COPY_H

// True when the line scan or the whole-tag scan of the file at page, with
// line ends kept or bare LFs written as CR LF, ends in "Error -1" having
// written exactly the bytes of the file at temporary: nothing is lost
// when it goes, since the page gives it again. False when either cannot
// be read.
bool IsPartialCopyOf(const char* temporary, const char* page);

#endif
