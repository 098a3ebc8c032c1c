// Where a page's previous content goes when its cleaned copy takes its
// place. index.htm and index.html share index.bak; a backup that holds
// some page's only original, made in this run or an earlier one, is
// never replaced by another page's content.
#ifndef QUELLMARK_FILEJOB_BACKUP_CHOICE_H
#define QUELLMARK_FILEJOB_BACKUP_CHOICE_H

#include "filejob/backup_standing.h"
#include "filejob/page_at_hand.h"

enum BackupAction {
	kBackupMove,    // the page moves to name, replacing what stands there
	kBackupKeep,    // name holds the page's original: it stays, the page is replaced
	kBackupNoName,  // every backup name holds another page's original
};

struct BackupChoice {
	BackupAction action;
	const char* name;
	// For a move to the page's name with ".bak" added: why the backup name
	// was passed over. ranBefore: it holds the backup of another page made
	// in this run; else sibling names the page whose original it holds.
	bool ranBefore;
	const char* sibling;
	// For kBackupNoName: the page whose original the page's name with
	// ".bak" added holds, or nullptr.
	const char* otherOwner;
	// Why the file at the backup name, or at the page's name with ".bak"
	// added, which cleaned gives the page, may not stand for its original
	// (kBackupMayStand: it is none such): it is left as it is.
	BackupStanding refused;
	BackupStanding otherRefused;
	// For a move: a file stands at name, which the move replaces.
	bool replacesFile;
};

// The backup of the page of names: name is names.backup or names.added.
// sibling and otherOwner are path buffers that sibling and otherOwner may
// point into. A backup is kept for every page whose backup name it can be
// (its name with ".bak" in place of ".htm" or ".html" in any case, or
// added), where it holds that page's original.
BackupChoice ChooseBackup(const JobNames& names, char* sibling, char* otherOwner);

// True when a page stands whose backup name is backup, or whose name with
// ".bak" added is.
bool HasPageOfBackup(const char* backup);

#endif
