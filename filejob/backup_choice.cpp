#include "filejob/backup_choice.h"

#include <cstring>
#include <initializer_list>

#include "filejob/backup_standing.h"
#include "filejob/page_at_hand.h"
#include "filejob/run_files.h"
#include "strip/ascii.h"
#include "platform/files.h"

namespace {

// Every name of a page whose backup name, or whose name with ".bak" added,
// is backup: the names with ".bak" in place of which ".htm" or ".html" in
// any case gives backup, and backup without its ".bak" when that is a
// page's name (x.html for x.html.bak, whose own is x.html.htm's too).
// OwnerName makes the k-th of them in name, a path buffer: false when it
// is none.
constexpr unsigned kOwnerNames = 1 + 8 + 16;

bool OwnerName(const char* backup, unsigned k, char* name)
{
	std::size_t stem = std::strlen(backup) - 4;
	if (stem + 6 > kPathBytesSize)
		return false;
	std::memcpy(name, backup, stem);
	name[stem] = '\0';
	if (k == 0)
		return IsHtmlName(name);
	const char* extension = k <= 8 ? ".htm" : ".html";
	unsigned capitals = k <= 8 ? k - 1 : k - 9;
	std::size_t letters = std::strlen(extension) - 1;
	name[stem] = '.';
	for (std::size_t i = 0; i < letters; ++i) {
		char letter = extension[1 + i];
		name[stem + 1 + i] = (capitals & (1u << i)) != 0 ? UpperAscii(letter) : letter;
	}
	name[stem + 1 + letters] = '\0';
	// A lead byte before the dot hides it: that name's backup is another.
	return IsBackupNameOf(backup, name);
}

// The page other than page whose original backup holds: its name copied
// into owner (a path buffer), or false.
bool FindOtherOriginal(const char* page, const char* backup, char* owner)
{
	FileId named;
	FileId pageFile;
	if (IdentifyName(page, &named, &pageFile) != 0)
		return false;
	FileId seen[kOwnerNames];
	std::size_t tried = 0;
	for (unsigned k = 0; k < kOwnerNames; ++k) {
		FileId target;
		if (!OwnerName(backup, k, owner) || std::strcmp(owner, page) == 0 ||
		    IdentifyName(owner, &named, &target) != 0 || IsSameFile(target, pageFile))
			continue;
		// One file under names that differ only in case is tried once.
		bool again = false;
		for (std::size_t i = 0; i < tried; ++i)
			again = again || IsSameFile(seen[i], target);
		if (again)
			continue;
		seen[tried++] = target;
		OriginalQuestion question{.readRefused = false, .pageStamp = nullptr, .backupStamp = nullptr};
		BackupStanding standing;
		if (JudgeOriginal(backup, owner, question, &standing) == kIsOriginal)
			return true;
	}
	return false;
}

// What stands at a backup name, for the page: its original; a file that,
// cleaned, gives the page yet may not stand for its original (*refused
// says why), which is left as it is, as nothing tells what it holds; or
// neither.
OriginalVerdict JudgeHolding(const char* backup, const char* page, BackupStanding* refused)
{
	OriginalQuestion question{.readRefused = true, .pageStamp = nullptr, .backupStamp = nullptr};
	return JudgeOriginal(backup, page, question, refused);
}

bool NameIsFree(const char* name)
{
	FileId named;
	FileId target;
	return IdentifyName(name, &named, &target) == kNoSuchFile;
}

}  // namespace

BackupChoice ChooseBackup(const JobNames& names, char* sibling, char* otherOwner)
{
	const char* page = names.path;
	const char* backup = names.backup;
	BackupChoice choice{.action = kBackupMove, .name = backup, .ranBefore = false, .sibling = nullptr,
	    .otherOwner = nullptr, .refused = kBackupMayStand, .otherRefused = kBackupMayStand,
	    .replacesFile = false};
	if (NameIsFree(backup))
		return choice;
	OriginalVerdict holding = kNotOriginal;
	if (IsBackupOfThisRun(backup)) {
		choice.ranBefore = true;
	} else if ((holding = JudgeHolding(backup, page, &choice.refused)) == kIsOriginal) {
		choice.action = kBackupKeep;
		return choice;
	} else if (holding == kRefusedOriginal) {
		// Left as it is, beside the page's own backup.
	} else if (FindOtherOriginal(page, backup, sibling)) {
		choice.refused = kBackupMayStand;
		choice.sibling = sibling;
	} else {
		choice.replacesFile = true;
		return choice;
	}
	// The backup name holds another page's original: this page's goes
	// beside it, under its own name with ".bak" added.
	choice.action = kBackupNoName;
	const char* other = names.added;
	if (other == nullptr)
		return choice;
	choice.name = other;
	if (IsBackupOfThisRun(other))
		return choice;
	if (NameIsFree(other)) {
		choice.action = kBackupMove;
		return choice;
	}
	holding = JudgeHolding(other, page, &choice.otherRefused);
	if (holding == kIsOriginal)
		choice.action = kBackupKeep;
	else if (holding == kRefusedOriginal)
		return choice;
	else if (FindOtherOriginal(page, other, otherOwner))
		choice.otherOwner = otherOwner;
	else {
		choice.action = kBackupMove;
		choice.replacesFile = true;
	}
	choice.otherRefused = kBackupMayStand;
	return choice;
}

bool HasPageOfBackup(const char* backup)
{
	char name[kPathBytesSize];
	for (unsigned k = 0; k < kOwnerNames; ++k) {
		FileId named;
		FileId target;
		if (OwnerName(backup, k, name) && IdentifyName(name, &named, &target) == 0)
			return true;
	}
	return false;
}
