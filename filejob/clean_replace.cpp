// The copy takes the page's name only while both names are still the
// files this job read and wrote, and only after the page was checked once
// more: an edit saved meanwhile is never undone, and a whole page stands
// at the page's name at every moment the system allows it.
#include "filejob/clean_replace.h"

#include <cstring>

#include "filejob/backup_choice.h"
#include "filejob/page_at_hand.h"
#include "filejob/report.h"
#include "filejob/run_files.h"
#include "platform/files.h"

namespace {

bool NamesAreOurs(const JobNames& names, const JobFiles& files, FileId* movedName);
bool ReplaceKeepingOriginal(const JobNames& names, const char* original, const JobOptions& options);
void ReportKept(const char* what, const char* name, int error, const JobNames& names);
void ReportNoBackupName(const JobNames& names, const BackupChoice& choice);
bool SwapInCleanedCopy(const JobNames& names, const OpenedPage& page, const char* backup, bool canSwap);
bool MoveInCleanedCopy(const JobNames& names, const OpenedPage& page, const char* backup);
bool LinkAsBackup(const JobNames& names, const char* backup, bool* madeRoom);
void ReportRoomMade(bool madeRoom, const char* backup);
bool MoveInCleanedCopyInTwoSteps(const JobNames& names, const char* backup);
int MoveOntoFreedName(const char* from, const char* to);
void KeepForThisRun(const JobNames& names, const char* backup);

}  // namespace

bool ReplaceWithCleanedCopy(const JobNames& names, const JobFiles& files, const JobOptions& options,
    bool canSwap)
{
	char sibling[kPathBytesSize];
	char otherOwner[kPathBytesSize];
	char shown[kShownNameSize];
	FileId moved;
	if (!NamesAreOurs(names, files, &moved))
		return false;
	if (!HasStamp(names.path, StampOf(files.page))) {
		ReportChangedMeanwhile(names);
		return false;
	}
	BackupChoice choice{.action = kBackupKeep, .name = options.original, .ranBefore = false,
	    .sibling = nullptr, .otherOwner = nullptr, .refused = kBackupMayStand,
	    .otherRefused = kBackupMayStand, .replacesFile = false};
	if (options.original == nullptr)
		choice = ChooseBackup(names, sibling, otherOwner);
	if (choice.action == kBackupKeep)
		return ReplaceKeepingOriginal(names, choice.name, options);
	const char* backup = choice.name;
	if (choice.action == kBackupNoName) {
		ReportNoBackupName(names, choice);
		return false;
	}
	bool replaced = SwapInCleanedCopy(names, files.page, backup, canSwap);
	if (!replaced)
		return false;
	RememberBackup(moved);
	if (options.trail != nullptr)
		std::strcpy(options.trail->backup, backup);
	if (backup == names.added && choice.refused != kBackupMayStand) {
		Report("%s is not taken for the page's original: %s. It is left as it is; the previous"
		       " content of this page is %s\n", names.shownBackup, DescribeStanding(choice.refused),
		    Shown(backup, shown));
	} else if (backup == names.added && choice.sibling != nullptr) {
		char shownSibling[kShownNameSize];
		Report("%s is kept: it holds %s as it was before an earlier cleaning; the previous"
		       " content of this page is %s\n",
		    names.shownBackup, Shown(choice.sibling, shownSibling), Shown(backup, shown));
	} else if (backup == names.added) {
		Report("%s holds the backup of another page made in this run; the previous content"
		       " of this page is %s\n", names.shownBackup, Shown(backup, shown));
	}
	// The user's own file of that name, or an older original of an edited
	// page: either way, what it held is gone, and the run says so.
	if (choice.replacesFile)
		Report("%s was replaced with the previous content of this page; what it held before"
		       " is gone.\n", Shown(backup, shown));
	return true;
}

void ReportChangedMeanwhile(const JobNames& names)
{
	Report("%s was changed while it was cleaned. It is left as it is now; the cleaned copy"
	       " of what it held before is dropped.\n", names.shownPath);
	DropTemporary(names);
}

void DropTemporary(const JobNames& names)
{
	ForgetLiveTemporary(names.temporary);
	int error = RemoveFile(names.temporary);
	if (error != 0 && error != kNoSuchFile)
		Report("Could not delete the temporary file %s (%s).\n", names.shownTemporary, DescribeError(error));
}

namespace {

// True when the names still are the files this job read and wrote: a page
// saved anew meanwhile, or a temporary name taken over, is not moved.
bool NamesAreOurs(const JobNames& names, const JobFiles& files, FileId* movedName)
{
	FileId pageFile;
	FileId named;
	FileId target;
	if (IdentifyName(names.path, movedName, &pageFile) != 0 || !IsSameFile(pageFile, files.page.id)) {
		Report("%s was changed by another program while it was cleaned. It is left as it"
		       " is now; the cleaned copy of what it held before is %s\n",
		    names.shownPath, names.shownTemporary);
		return false;
	}
	if (IdentifyName(names.temporary, &named, &target) != 0 || !IsSameFile(files.temporaryId, named)) {
		Report("%s was replaced by another program while it was written. The file is"
		       " unchanged.\n", names.shownTemporary);
		return false;
	}
	return true;
}

// The backup at name is the page's original, which cleaned again gives
// what the page holds now: it stays, and the cleaned copy replaces the
// page in one step. It is then a backup of this run, which no later page
// of the run replaces.
bool ReplaceKeepingOriginal(const JobNames& names, const char* original, const JobOptions& options)
{
	char shown[kShownNameSize];
	FileId named;
	FileId target;
	if (IdentifyName(original, &named, &target) == 0)
		RememberBackup(named);
	int error = RenameReplacing(names.temporary, names.path);
	if (error != 0) {
		ReportKept("rename the cleaned copy to", names.shownPath, error, names);
		return false;
	}
	if (options.trail != nullptr)
		std::strcpy(options.trail->backup, original);
	if (options.original == nullptr)
		Report("%s is kept: it holds the page as it was before an earlier cleaning.\n",
		    Shown(original, shown));
	return true;
}

void ReportKept(const char* what, const char* name, int error, const JobNames& names)
{
	Report("Could not %s %s (%s). The file is unchanged; the cleaned copy is %s\n", what, name,
	    DescribeError(error), names.shownTemporary);
}

// Says what each backup name holds: the page's own with ".bak" added may
// hold a third page's original too (x.html.bak, x.html.htm's backup). One
// name a piece: the job's frame stays small.
void ReportNoBackupName(const JobNames& names, const BackupChoice& choice)
{
	char shown[kShownNameSize];
	if (choice.sibling != nullptr)
		Report("%s holds %s as it was before an earlier cleaning", names.shownBackup,
		    Shown(choice.sibling, shown));
	else if (choice.refused != kBackupMayStand)
		Report("%s is not taken for the page's original (%s)", names.shownBackup,
		    DescribeStanding(choice.refused));
	else
		Report("%s holds the backup of another page made in this run", names.shownBackup);
	if (choice.otherRefused != kBackupMayStand) {
		Report(", and %s", Shown(choice.name, shown));
		Report(" is not either (%s). The file is unchanged; the cleaned copy is %s\n",
		    DescribeStanding(choice.otherRefused), names.shownTemporary);
		return;
	}
	if (choice.otherOwner != nullptr) {
		Report(", and %s", Shown(choice.name, shown));
		Report(" holds %s as it was before an earlier cleaning. The file is unchanged; the cleaned"
		       " copy is %s\n", Shown(choice.otherOwner, shown), names.shownTemporary);
		return;
	}
	Report(", and no other backup name is free. The file is unchanged; the cleaned copy is %s\n",
	    names.shownTemporary);
}

// The copy and the page swap names in one step, then the page moves onto
// the backup name, replacing the old backup in one step: at every moment
// a whole page stands at the page's name. The page is checked once more
// where it now stands; a failure swaps the two back, so that the page and
// the old backup are as they were.
bool SwapInCleanedCopy(const JobNames& names, const OpenedPage& page, const char* backup, bool canSwap)
{
	char shown[kShownNameSize];
	int error = canSwap ? ExchangeNames(names.temporary, names.path) : kCannotExchange;
	if (error == kCannotExchange)
		return MoveInCleanedCopy(names, page, backup);
	if (error != 0) {
		ReportKept("rename the cleaned copy to", names.shownPath, error, names);
		return false;
	}
	bool unchanged = HasStamp(names.temporary, StampOf(page));
	if (unchanged) {
		error = RenameReplacing(names.temporary, backup);
		if (error == 0)
			return true;
	}
	int back = ExchangeNames(names.temporary, names.path);
	if (back == 0 && !unchanged)
		ReportChangedMeanwhile(names);
	else if (back == 0)
		ReportKept("rename the file to", Shown(backup, shown), error, names);
	else if (!unchanged)
		Report("%s was changed while it was cleaned, and could not be given its name back (%s)."
		       " The cleaned copy is %s; the file as it is now is %s\n", names.shownPath,
		    DescribeError(back), names.shownPath, names.shownTemporary);
	else
		Report("Could not rename the previous content to %s (%s). The cleaned copy is %s;"
		       " the previous content is %s\n", Shown(backup, shown), DescribeError(error),
		    names.shownPath, names.shownTemporary);
	return false;
}

// Where the names cannot be swapped: the page's file takes the backup name
// as a second name, and the copy then replaces the page in one step, so
// that a whole page stands at the page's name at every moment. The file so
// linked is checked to be the page that was cleaned. A failure removes that
// second name again, which leaves the page as it was.
bool MoveInCleanedCopy(const JobNames& names, const OpenedPage& page, const char* backup)
{
	bool madeRoom = false;
	if (!LinkAsBackup(names, backup, &madeRoom))
		return MoveInCleanedCopyInTwoSteps(names, backup);
	if (!HasStamp(backup, StampOf(page))) {
		RemoveFile(backup);
		ReportChangedMeanwhile(names);
		ReportRoomMade(madeRoom, backup);
		return false;
	}
	int error = RenameReplacing(names.temporary, names.path);
	if (error == 0)
		return true;
	RemoveFile(backup);
	ReportKept("rename the cleaned copy to", names.shownPath, error, names);
	ReportRoomMade(madeRoom, backup);
	return false;
}

// Nothing is done while something is known to keep the copy from the
// page's name (another program holds the page open): the two renames then
// fail at their first step, which changes nothing. An old backup at the
// name makes room for the link. False when the link was not made (no hard
// links here, among other causes); only the old backup may be gone.
bool LinkAsBackup(const JobNames& names, const char* backup, bool* madeRoom)
{
	if (CheckReplaceable(names.path) != 0)
		return false;
	int error = LinkName(names.path, backup);
	if (error != kNameExists)
		return error == 0;
	if (RemoveFile(backup) != 0)
		return false;
	*madeRoom = true;
	return LinkName(names.path, backup) == 0;
}

void ReportRoomMade(bool madeRoom, const char* backup)
{
	char shown[kShownNameSize];
	if (madeRoom)
		Report("The old backup %s is gone: it was deleted to make room for this file's backup.\n",
		    Shown(backup, shown));
}

// Without a second name: the page moves onto the backup name (the old
// backup goes in that step), then the copy onto the page's name. When the
// second step fails, the page goes back to its name; the old backup is
// gone by then, and the report says so.
bool MoveInCleanedCopyInTwoSteps(const JobNames& names, const char* backup)
{
	char shown[kShownNameSize];
	int error = RenameReplacing(names.path, backup);
	if (error != 0) {
		ReportKept("rename the file to", Shown(backup, shown), error, names);
		return false;
	}
	error = MoveOntoFreedName(names.temporary, names.path);
	if (error == 0)
		return true;
	if (MoveOntoFreedName(backup, names.path) == 0) {
		ReportKept("rename the cleaned copy to", names.shownPath, error, names);
		Report("The old backup %s is gone: the file replaced it and was then moved back.\n",
		    Shown(backup, shown));
		return false;
	}
	KeepForThisRun(names, backup);
	Report("Could not rename the cleaned copy to %s (%s). The previous content is %s;"
	       " the cleaned copy is %s\n",
	    names.shownPath, DescribeError(error), Shown(backup, shown), names.shownTemporary);
	return false;
}

// The name was freed by this run a moment ago. Where the file system can
// rename without replacing, that way still keeps a file another program
// put there meanwhile; where it has no such way (FAT, many FUSE systems),
// a plain rename takes the name, as the first step's did.
int MoveOntoFreedName(const char* from, const char* to)
{
	int error = RenameWithoutReplacing(from, to);
	return error == kCannotRenameWithoutReplacing ? RenameReplacing(from, to) : error;
}

// The backup holds the page's only previous content and the copy stands
// beside it: no later job of the run (the page's namesake, which shares
// both names) replaces the one or deletes the other.
void KeepForThisRun(const JobNames& names, const char* backup)
{
	FileId named;
	FileId target;
	if (IdentifyName(backup, &named, &target) == 0)
		RememberBackup(named);
	if (IdentifyName(names.temporary, &named, &target) == 0)
		RememberStrandedCopy(named);
}

}  // namespace
