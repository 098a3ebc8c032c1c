// Whether a backup holds a page's original: what the page was before a
// cleaning that made the page as it is now.
#ifndef QUELLMARK_FILEJOB_BACKUP_ORIGIN_H
#define QUELLMARK_FILEJOB_BACKUP_ORIGIN_H

#include "platform/files.h"
#include "strip/line_ends.h"

// True when the line scan or the whole-tag scan of the file at backup,
// with line ends kept or bare LFs written as CR LF, gives exactly the
// bytes of the file at page, so that keeping the backup
// loses nothing of the page. False when either cannot be read. Both are
// read a block at a time, whatever their size.
bool IsOriginalOf(const char* backup, const char* page);

// True when the whole-tag scan of source, an open page read from its
// start, gives exactly the bytes of the file at page under lineEnds.
bool WholeTagScanGivesPage(const OpenedPage& source, const char* page, LineEnds lineEnds);

#endif
