// The backups this run has made. index.htm and index.html share
// index.bak, and a path may be given twice: a later page whose backup name
// holds one of them must not replace it, as it is some page's only
// previous content.
#ifndef QUELLMARK_FILEJOB_RUN_BACKUPS_H
#define QUELLMARK_FILEJOB_RUN_BACKUPS_H

#include "platform/files.h"

void RememberBackup(const FileId& id);

// True when the file at name is a backup this run made, and also for a
// file at name that cannot be identified, or once a backup could not be
// remembered: no backup of this run may be taken for a stale one.
bool IsBackupOfThisRun(const char* name);

#endif
