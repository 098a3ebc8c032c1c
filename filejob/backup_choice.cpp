#include "filejob/backup_choice.h"

#include <cstring>
#include <initializer_list>

#include "filejob/backup_origin.h"
#include "filejob/html_file_job.h"
#include "filejob/run_backups.h"
#include "platform/ascii.h"
#include "platform/platform.h"

namespace {

// Up to three names of the page that shares the backup name: its other
// extension in the case of the page's own, in small letters and in
// capitals. The page's name ends in ".htm" or ".html".
std::size_t SiblingNames(const char* page, char names[3][kPathBytesSize])
{
	std::size_t length = std::strlen(page);
	bool four = IsLetterInAnyCase(static_cast<unsigned char>(page[length - 1]), 'm');
	std::size_t stem = length - (four ? 4 : 5);
	if (stem + 6 > kPathBytesSize || PathLength(page) + 1 >= kPathBufferSize)
		return 0;
	std::memcpy(names[0], page, length + 1);
	if (four) {
		names[0][length] = page[length - 1] == 'm' ? 'l' : 'L';
		names[0][length + 1] = '\0';
	} else {
		names[0][length - 1] = '\0';
	}
	const char* lower = four ? ".html" : ".htm";
	const char* upper = four ? ".HTML" : ".HTM";
	std::size_t count = 1;
	for (const char* extension : {lower, upper}) {
		std::memcpy(names[count], page, stem);
		std::strcpy(names[count] + stem, extension);
		bool again = false;
		for (std::size_t i = 0; i < count; ++i)
			again = again || std::strcmp(names[i], names[count]) == 0;
		if (!again)
			++count;
	}
	return count;
}

// The page whose original backup holds, among the page's namesakes: its
// name copied into sibling, or false.
bool FindSiblingOriginal(const char* page, const char* backup, char* sibling)
{
	char names[3][kPathBytesSize];
	std::size_t count = SiblingNames(page, names);
	FileId seen[3];
	std::size_t tried = 0;
	for (std::size_t i = 0; i < count; ++i) {
		FileId named;
		FileId target;
		if (IdentifyName(names[i], &named, &target) != 0)
			continue;
		// One file under names that differ only in case is tried once.
		bool again = false;
		for (std::size_t k = 0; k < tried; ++k)
			again = again || IsSameFile(seen[k], target);
		if (again)
			continue;
		seen[tried++] = target;
		if (IsOriginalOf(backup, names[i])) {
			std::strcpy(sibling, names[i]);
			return true;
		}
	}
	return false;
}

bool NameIsFree(const char* name)
{
	FileId named;
	FileId target;
	return IdentifyName(name, &named, &target) == kNoSuchFile;
}

}  // namespace

BackupChoice ChooseBackup(const char* page, const char* backup, char* other, char* sibling)
{
	BackupChoice choice{.action = kBackupMove, .name = backup, .ranBefore = false, .sibling = nullptr};
	if (NameIsFree(backup))
		return choice;
	if (IsBackupOfThisRun(backup)) {
		choice.ranBefore = true;
	} else if (IsOriginalOf(backup, page)) {
		choice.action = kBackupKeep;
		return choice;
	} else if (FindSiblingOriginal(page, backup, sibling)) {
		choice.sibling = sibling;
	} else {
		return choice;
	}
	// The backup name holds another page's original: this page's goes
	// beside it, under its own name with ".bak" added.
	choice.action = kBackupNoName;
	if (!AddBackupExtension(page, other))
		return choice;
	choice.name = other;
	if (IsBackupOfThisRun(other))
		return choice;
	choice.action = !NameIsFree(other) && IsOriginalOf(other, page) ? kBackupKeep : kBackupMove;
	return choice;
}

bool AddBackupExtension(const char* page, char* name)
{
	std::size_t length = std::strlen(page);
	if (length + 5 > kPathBytesSize || PathLength(page) + 4 >= kPathBufferSize)
		return false;
	std::memcpy(name, page, length);
	std::memcpy(name + length, ".bak", 5);
	return true;
}
