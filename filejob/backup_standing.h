// Whether a file at a backup name may stand for a page's original at all,
// before its content is compared: a file another user planted, or a link
// to one, would otherwise be kept as the original, put back in the page's
// place by --restore, and read by the offer's retry. One decision serves
// the run, the retry and --restore.
#ifndef QUELLMARK_FILEJOB_BACKUP_STANDING_H
#define QUELLMARK_FILEJOB_BACKUP_STANDING_H

#include "platform/files.h"

enum BackupStanding {
	kBackupMayStand,
	kBackupIsLink,
	kBackupNotRegular,
	kBackupOtherOwner,
	kBackupWiderMode,
	kBackupWiderList,
	kBackupNotInspected,
};

// Only a regular file that is not a link, owned by the page's owner or by
// the user the program runs as, with no permission bit the page lacks and
// no access list but the page's, may stand for the page's original.
BackupStanding JudgeBackupStanding(const char* backup, const char* page);

// Why a backup may not stand, for a report: "it is a symbolic link".
const char* DescribeStanding(BackupStanding standing);

// What a file at a backup name is to a page.
enum OriginalVerdict {
	kIsOriginal,       // it may stand for the page's original and, cleaned, gives the page
	kRefusedOriginal,  // cleaned, it gives the page, yet it may not stand for its original
	kRefusedUnread,    // it may not stand for the page's original; its content is not read
	kNotOriginal,      // it does not give the page, or the page or it could not be stamped
};

// How a verb asks, where their needs differ.
struct OriginalQuestion {
	// A run keeps a backup that may not stand for the page's original yet
	// holds it, and says so, rather than replace what may be the only
	// copy; --restore and the offer's retry never read such a file for
	// the page, so they need not know what it holds.
	bool readRefused;
	// When not null, the page is stamped here before the backup is read:
	// the offer's retry reads the backup for the page only while the page
	// is as it was checked. A page that cannot be stamped has no original.
	FileStamp* pageStamp;
	// When not null, the backup's stamp taken before: the backup counts
	// only if it still has it once read, as --restore renames it onto the
	// page and must put back what it compared.
	const FileStamp* backupStamp;
};

// Whether the file at backup holds the original of the page: may stand
// for it (JudgeBackupStanding) and, cleaned, gives the page as it is now
// (IsOriginalOf). *standing says why it may not stand, or kBackupMayStand.
// The one answer for the run's choice of backup, the offer's retry and
// --restore.
OriginalVerdict JudgeOriginal(const char* backup, const char* page, const OriginalQuestion& question,
    BackupStanding* standing);

#endif
