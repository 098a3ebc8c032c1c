#include "filejob/backup_standing.h"

#include <cstring>

#include "filejob/backup_origin.h"
#include "platform/files.h"

namespace {

bool HasWiderList(const FileStanding& backup, const FileStanding& page)
{
	if (backup.accessListSize == 0)
		return false;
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

bool CountsAsOriginal(const char* backup, const char* page, BackupStanding* standing)
{
	*standing = JudgeBackupStanding(backup, page);
	return *standing == kBackupMayStand && IsOriginalOf(backup, page);
}
