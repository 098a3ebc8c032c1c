// A cleaning cut off between its two renames (a kill, a crash, a power
// cut) leaves the page's original at its temporary name, beside the
// cleaned page. That file is the page's only original: it goes to the
// backup name, where the next run keeps it and a restore finds it.
#ifndef QUELLMARK_FILEJOB_LEFTOVER_ORIGINAL_H
#define QUELLMARK_FILEJOB_LEFTOVER_ORIGINAL_H

#include "filejob/page_at_hand.h"

// A file at the temporary name that no run holds, and that cleaned gives
// the page as it stands while the page cleaned does not give it, is moved
// to the backup name the page's cleaning would take, with a line that
// says so. False when such a file is there and could not be moved: it
// stays, and the job must leave the temporary name alone.
bool RescueLeftoverOriginal(const JobNames& names);

// Where the two renames cannot be made in one step, a cleaning cut off
// between them leaves no page: its previous content at a backup name,
// its cleaned copy at the temporary name. That backup name (one of
// names), or nullptr when nothing of the kind stands there.
const char* FindCutOffBackup(const JobNames& names);

// The line that names such a pair, when there is one.
void ReportCutOffPair(const JobNames& names);

#endif
