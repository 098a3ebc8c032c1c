// The files this run made, which no later job of the run may take for a
// stranger's, each known by its file's identity:
// - its backups: index.htm and index.html share index.bak, and a path may
//   be given twice, and a later page whose backup name holds one must not
//   replace it, as it is some page's only previous content;
// - the partial copies it kept: a page that ended in "Error -1" keeps what
//   was copied before the tag at its temporary name, and a later job of
//   the run that meets one there (the whole-tag scan of the same page)
//   deletes its own file, which needs no word, while any other file there
//   may be the user's own;
// - the whole copies stranded beside a backup, which no later job deletes.
#ifndef QUELLMARK_FILEJOB_RUN_FILES_H
#define QUELLMARK_FILEJOB_RUN_FILES_H

#include "platform/files.h"

void RememberBackup(const FileId& id);

// True when the file at name is a backup this run made, and also for a
// file at name that cannot be identified, or once a backup could not be
// remembered: no backup of this run may be taken for a stale one.
bool IsBackupOfThisRun(const char* name);

void RememberKeptCopy(const FileId& id);

// True when the file at name is a partial copy this run kept.
bool IsKeptCopyOfThisRun(const char* name);

// A whole cleaned copy that could not take its page's place while the
// page's previous content stands at the backup name: no later job of the
// run deletes it, not even a job of the same temporary name.
void RememberStrandedCopy(const FileId& id);
bool IsStrandedCopyOfThisRun(const char* name);

#endif
