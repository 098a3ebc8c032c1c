#include "filejob/leftover_original.h"

#include <initializer_list>

#include "filejob/backup_choice.h"
#include "filejob/backup_origin.h"
#include "filejob/backup_standing.h"
#include "filejob/report.h"
#include "filejob/run_files.h"
#include "platform/files.h"

namespace {

bool IsLeftOriginal(const JobNames& names);
bool MoveToBackup(const JobNames& names);
bool NameIsTaken(const char* name);

}  // namespace

bool RescueLeftoverOriginal(const JobNames& names)
{
	FileHandle held = kNoFile;
	// Held while it is looked at and moved: a run that starts meanwhile
	// finds it in use and does not delete it.
	if (HoldLeftFile(names.temporary, &held) != 0)
		return true;
	bool moved = !IsLeftOriginal(names) || MoveToBackup(names);
	CloseFile(held);
	return moved;
}

// The backup cleaned gives the copy: it is the content the copy was
// made from.
const char* FindCutOffBackup(const JobNames& names)
{
	if (NameIsTaken(names.path) || !NameIsTaken(names.temporary))
		return nullptr;
	for (const char* backup : {names.added, static_cast<const char*>(names.backup)}) {
		if (backup != nullptr && NameIsTaken(backup) && IsOriginalOf(backup, names.temporary))
			return backup;
	}
	return nullptr;
}

void ReportCutOffPair(const JobNames& names)
{
	const char* backup = FindCutOffBackup(names);
	if (backup == nullptr)
		return;
	char shown[kShownNameSize];
	Report("A cleaning of this page was cut off between its two renames: the page as it was"
	       " is %s, its cleaned copy %s; --restore puts the page back.\n", Shown(backup, shown),
	    names.shownTemporary);
}

namespace {

// A cleaned copy left there cleans to itself, not to the page; a copy of
// a page without tags is the page, which the page cleaned gives too.
bool IsLeftOriginal(const JobNames& names)
{
	// A file another user put there is no one's original, whatever it holds.
	OriginalQuestion question{.readRefused = false, .pageStamp = nullptr, .backupStamp = nullptr};
	BackupStanding standing;
	return JudgeOriginal(names.temporary, names.path, question, &standing) == kIsOriginal &&
	    !IsOriginalOf(names.path, names.temporary);
}

// The backup name is chosen as the cut-off cleaning chose it: a backup
// that holds the page's original already stays, and one that holds
// another page's original is never replaced.
bool MoveToBackup(const JobNames& names)
{
	char sibling[kPathBytesSize];
	char otherOwner[kPathBytesSize];
	char shown[kShownNameSize];
	BackupChoice choice = ChooseBackup(names, sibling, otherOwner);
	if (choice.action == kBackupKeep)
		return true;
	if (choice.action == kBackupNoName) {
		Report("%s holds this page as it was before a cleaning that was cut off, and no backup"
		       " name is free for it. The file is unchanged; its original stays there.\n",
		    names.shownTemporary);
		return false;
	}
	int error = RenameReplacing(names.temporary, choice.name);
	if (error != 0) {
		Report("%s holds this page as it was before a cleaning that was cut off, and could not"
		       " be renamed to %s (%s). The file is unchanged; its original stays there.\n",
		    names.shownTemporary, Shown(choice.name, shown), DescribeError(error));
		return false;
	}
	FileId named;
	FileId target;
	if (IdentifyName(choice.name, &named, &target) == 0)
		RememberBackup(named);
	Report("%s held this page as it was before a cleaning that was cut off between its two"
	       " renames; it is now the backup %s\n", names.shownTemporary, Shown(choice.name, shown));
	return true;
}

bool NameIsTaken(const char* name)
{
	FileId named;
	FileId target;
	return IdentifyName(name, &named, &target) != kNoSuchFile;
}

}  // namespace
