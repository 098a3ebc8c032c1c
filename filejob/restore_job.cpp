// Which backup holds a page's original: the page's own name with ".bak"
// added (where a run put it when NAME.bak held its namesake's), then
// NAME.bak. The first that, cleaned by either scan, gives exactly the
// page as it now stands is renamed onto the page in one step.
#include "filejob/restore_job.h"

#include <cerrno>
#include <cstring>

#include "filejob/backup_choice.h"
#include "filejob/backup_standing.h"
#include "filejob/leftover_original.h"
#include "filejob/page_at_hand.h"
#include "filejob/report.h"

namespace {

// The backup names a page may have, in the order they are tried: two, or
// one where they are the same name (a dot the lead-byte rule hides).
struct BackupNames {
	const char* names[2];
	int count;
};

// What the search for the page's original found.
enum BackupFound { kFoundOriginal, kFoundNone, kFoundOthers, kFoundUnreadable, kFoundRefused };

struct BackupSearch {
	BackupFound found;
	const char* name;    // the original, the last backup that is not, or the unreadable one
	FileStamp stamp;     // the original's, when it was checked
	int error;           // why a backup could not be read
	BackupStanding standing;  // why a backup may not stand for the original
};

JobOutcome RestorePageAtHand(PageAtHand* hand, const char* shown, const RestoreRun& run);
JobOutcome RestoreCutOffPage(const PageAtHand& hand, const char* shown, const RestoreRun& run);
JobOutcome RestoreOpenPage(PageAtHand* hand, const char* shown, const RestoreRun& run);
void FindBackupNames(const JobNames& page, BackupNames* backups);
BackupSearch FindOriginal(const char* path, BackupNames* backups);
JobOutcome ReportSearch(const char* shown, const BackupSearch& search);
JobOutcome PutBackupInPlace(const char* path, const char* shown, OpenedPage* page,
    const BackupSearch& search, const RestoreRun& run);
JobOutcome MoveBackupIn(const char* backup, const char* path, const char* shown, const char* name,
    int (*rename)(const char* from, const char* to), const RestoreRun& run);

}  // namespace

JobOutcome RestoreHtmlFile(const char* path, const OpenedPage* opened, const RestoreRun& run)
{
	// One line a page, as in a check: a name's line end is escaped.
	char shown[kShownNameSize];
	const char* name = ShownName(path, shown, sizeof shown, kEscapeAlways);
	PageAtHand hand;
	TakePageAtHand(path, opened, TakeOrOpenPage, &hand);
	return RestorePageAtHand(&hand, name, run);
}

void ReportBackupWithoutPage(const char* path)
{
	if (HasPageOfBackup(path))
		return;
	char shown[kShownNameSize];
	Report("%s: its page is gone; the backup is left as it is.\n",
	    ShownName(path, shown, sizeof shown, kEscapeAlways));
}

bool IsRestoreFailure(JobOutcome outcome)
{
	return outcome != kJobNotHtml && outcome != kJobRestored && outcome != kJobNoBackup;
}

namespace {

JobOutcome RestorePageAtHand(PageAtHand* hand, const char* shown, const RestoreRun& run)
{
	if (hand->refusal == kRefusedUnopened)
		return RestoreCutOffPage(*hand, shown, run);
	if (hand->refusal != kPageTaken)
		return RefusePageAtHand(hand, kRestoreForm, shown);
	JobOutcome outcome = RestoreOpenPage(hand, shown, run);
	if (hand->page.file != kNoFile)
		CloseFile(hand->page.file);
	return outcome;
}

// No page, and a cleaning cut off between its renames left its previous
// content at a backup name beside the copy: the name is free to take.
JobOutcome RestoreCutOffPage(const PageAtHand& hand, const char* shown, const RestoreRun& run)
{
	const char* backup = FindCutOffBackup(hand.names);
	if (backup == nullptr) {
		ReportRefusal(kRefusedUnopened, kRestoreForm, shown, DescribeError(hand.error));
		return kJobOpenFailed;
	}
	char shownBackup[kShownNameSize];
	const char* name = ShownName(backup, shownBackup, sizeof shownBackup, kEscapeAlways);
	ReportCutOffPair(hand.names);
	return MoveBackupIn(backup, hand.path, shown, name, RenameWithoutReplacing, run);
}

JobOutcome RestoreOpenPage(PageAtHand* hand, const char* shown, const RestoreRun& run)
{
	// A cleaning cut off between its renames left the original at the
	// temporary name: it becomes the backup, from which it is restored.
	if (!run.checkOnly && !RescueLeftoverOriginal(hand->names))
		return kJobNotReplaced;
	BackupNames backups;
	FindBackupNames(hand->names, &backups);
	BackupSearch search = FindOriginal(hand->path, &backups);
	if (search.found != kFoundOriginal)
		return ReportSearch(shown, search);
	return PutBackupInPlace(hand->path, shown, &hand->page, search, run);
}

void FindBackupNames(const JobNames& page, BackupNames* backups)
{
	backups->count = 0;
	if (page.added != nullptr)
		backups->names[backups->count++] = page.added;
	if (page.added == nullptr || std::strcmp(page.backup, page.added) != 0)
		backups->names[backups->count++] = page.backup;
}

BackupSearch FindOriginal(const char* path, BackupNames* backups)
{
	BackupSearch search{.found = kFoundNone, .name = nullptr, .stamp = {}, .error = 0,
	    .standing = kBackupMayStand};
	for (int i = 0; i < backups->count; ++i) {
		const char* name = backups->names[i];
		FileStamp stamp;
		int error = StampFile(name, &stamp);
		// A page's name may be as long as a name can be, and its name with
		// ".bak" added then longer: no file has such a name.
		if (error == kNoSuchFile || error == ENAMETOOLONG)
			continue;
		if (error != 0) {
			search = BackupSearch{.found = kFoundUnreadable, .name = name, .stamp = {}, .error = error,
			    .standing = kBackupMayStand};
			continue;
		}
		OriginalQuestion question{.readRefused = false, .pageStamp = nullptr, .backupStamp = &stamp};
		BackupStanding standing;
		if (JudgeOriginal(name, path, question, &standing) == kIsOriginal)
			return BackupSearch{.found = kFoundOriginal, .name = name, .stamp = stamp, .error = 0,
			    .standing = kBackupMayStand};
		if (standing != kBackupMayStand && search.found != kFoundUnreadable)
			search = BackupSearch{.found = kFoundRefused, .name = name, .stamp = {}, .error = 0,
			    .standing = standing};
		else if (search.found == kFoundNone)
			search = BackupSearch{.found = kFoundOthers, .name = name, .stamp = {}, .error = 0,
			    .standing = kBackupMayStand};
	}
	return search;
}

JobOutcome ReportSearch(const char* shown, const BackupSearch& search)
{
	char backup[kShownNameSize];
	if (search.found == kFoundNone)
		return kJobNoBackup;
	const char* name = ShownName(search.name, backup, sizeof backup, kEscapeAlways);
	if (search.found == kFoundUnreadable) {
		Report("%s: is left as it is: its backup %s could not be read (%s).\n", shown, name,
		    DescribeError(search.error));
		return kJobOpenFailed;
	}
	if (search.found == kFoundRefused) {
		Report("%s: is left as it is: its backup %s is not taken for its original: %s.\n", shown,
		    name, DescribeStanding(search.standing));
		return kJobNotOriginal;
	}
	Report("%s: is left as it is: its backup %s, cleaned, does not give the page as it is now"
	       " (the page was changed since, or the backup is another page's).\n", shown, name);
	return kJobNotOriginal;
}

// The page was checked open, and is closed before its name is replaced:
// Windows renames onto no file held open.
JobOutcome PutBackupInPlace(const char* path, const char* shown, OpenedPage* page,
    const BackupSearch& search, const RestoreRun& run)
{
	char backup[kShownNameSize];
	const char* name = ShownName(search.name, backup, sizeof backup, kEscapeAlways);
	FileStamp stamp = StampOf(*page);
	CloseFile(page->file);
	page->file = kNoFile;
	if (!HasStamp(path, stamp) || !HasStamp(search.name, search.stamp)) {
		Report("%s: is left as it is: it or its backup %s was changed while they were"
		       " compared.\n", shown, name);
		return kJobNotReplaced;
	}
	return MoveBackupIn(search.name, path, shown, name, RenameReplacing, run);
}

// The backup takes the page's name with rename: in place of the page, or
// where none stands, onto no file that came meanwhile. A check only says
// it would.
JobOutcome MoveBackupIn(const char* backup, const char* path, const char* shown, const char* name,
    int (*rename)(const char* from, const char* to), const RestoreRun& run)
{
	if (run.checkOnly) {
		ReportRoutine("%s: would be restored from %s\n", shown, name);
		return kJobRestored;
	}
	int error = rename(backup, path);
	if (error != 0) {
		Report("%s: could not be restored from %s (%s). Both are as they were.\n", shown, name,
		    DescribeError(error));
		return kJobNotReplaced;
	}
	ReportRoutine("%s: restored from %s\n", shown, name);
	return kJobRestored;
}

}  // namespace
