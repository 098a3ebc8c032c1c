// Whether a file at a backup name may stand for a page's original at all,
// before its content is compared: a file another user planted, or a link
// to one, would otherwise be kept as the original, put back in the page's
// place by --restore, and read by the offer's retry. One decision serves
// the run, the retry and --restore.
#ifndef QUELLMARK_FILEJOB_BACKUP_STANDING_H
#define QUELLMARK_FILEJOB_BACKUP_STANDING_H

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

// True when the backup may stand for the page's original and, cleaned,
// gives the page as it is now (IsOriginalOf). *standing says why not when
// it may not stand.
bool CountsAsOriginal(const char* backup, const char* page, BackupStanding* standing);

#endif
