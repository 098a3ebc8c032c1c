// The partial copies this run kept: a page that ended in "Error -1" keeps
// what was copied before the tag at its temporary name. A later job of the
// run that meets one there (the whole-tag scan of the same page) deletes
// its own file, which needs no word; any other file there may be the
// user's own.
#ifndef QUELLMARK_FILEJOB_KEPT_COPIES_H
#define QUELLMARK_FILEJOB_KEPT_COPIES_H

#include "platform/files.h"

void RememberKeptCopy(const FileId& id);

// A whole cleaned copy that could not take its page's place while the
// page's previous content stands at the backup name: no later job of the
// run deletes it, not even a job of the same temporary name.
void RememberStrandedCopy(const FileId& id);
bool IsStrandedCopyOfThisRun(const char* name);

// True when the file at name is a partial copy this run kept.
bool IsKeptCopyOfThisRun(const char* name);

#endif
