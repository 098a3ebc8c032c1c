/*
 * Judges a file at a backup name in two stages: first by owner, mode and access list, then by
 * whether cleaning its content gives the page. The first failed check decides the reason reported,
 * and a refused file's content is read only when the question asks for it.
 */
#include "filejob/backup_standing.h"

#include <cstring>

#include "filejob/backup_origin.h"
#include "filejob/page_at_hand.h"
#include "platform/files.h"

namespace {

bool HasWiderList(const FileStanding& backup, const FileStanding& page)
{
	// An empty list passes even when the page has one.
	if (backup.accessListSize == 0)
		return false;
	// The unknown size is ruled out first, so equal sizes give memcmp a real length.
	return backup.accessListSize == kAccessListUnknown || backup.accessListSize != page.accessListSize ||
	    std::memcmp(backup.accessList, page.accessList, static_cast<std::size_t>(page.accessListSize)) != 0;
}

}  // namespace

BackupStanding JudgeBackupStanding(const char* backup, const char* page)
{
	FileStanding ofBackup;
	FileStanding ofPage;
	if (InspectStanding(backup, false, &ofBackup) != 0 || InspectStanding(page, true, &ofPage) != 0)
		return kBackupNotInspected;
	if (ofBackup.link)
		return kBackupIsLink;
	if (!ofBackup.regular)
		return kBackupNotRegular;
	if (ofBackup.owner != ofPage.owner && ofBackup.owner != RunningUser())
		return kBackupOtherOwner;
	// Backup 0644 against page 0600 leaves 0044 and is refused; 0600 against 0644 leaves 0 and
	// passes.
	if ((ofBackup.mode & ~ofPage.mode) != 0)
		return kBackupWiderMode;
	if (HasWiderList(ofBackup, ofPage))
		return kBackupWiderList;
	return kBackupMayStand;
}

const char* DescribeStanding(BackupStanding standing)
{
	switch (standing) {
	case kBackupIsLink: return "it is a symbolic link";
	case kBackupNotRegular: return "it is not a regular file";
	case kBackupOtherOwner: return "it belongs to another user";
	case kBackupWiderMode: return "it gives rights the page does not give";
	case kBackupWiderList: return "its access list is not the page's";
	case kBackupNotInspected: return "its owner and rights could not be read";
	default: return "";
	}
}

OriginalVerdict JudgeOriginal(const char* backup, const char* page, const OriginalQuestion& question,
    BackupStanding* standing)
{
	*standing = kBackupMayStand;
	// On failure *standing stays kBackupMayStand, so callers must go by the verdict.
	if (question.pageStamp != nullptr && StampFile(page, question.pageStamp) != 0)
		return kNotOriginal;
	*standing = JudgeBackupStanding(backup, page);
	if (*standing != kBackupMayStand) {
		if (!question.readRefused)
			return kRefusedUnread;
		return IsOriginalOf(backup, page) ? kRefusedOriginal : kNotOriginal;
	}
	if (!IsOriginalOf(backup, page))
		return kNotOriginal;
	// Checked after the comparison, so that a backup changed while being read does not count.
	if (question.backupStamp != nullptr && !HasStamp(backup, *question.backupStamp))
		return kNotOriginal;
	return kIsOriginal;
}
