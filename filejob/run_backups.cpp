#include "filejob/run_backups.h"

#include <cstdlib>

namespace {

FileId* gBackups = nullptr;
std::size_t gBackupCount = 0;
std::size_t gBackupRoom = 0;
bool gBackupForgotten = false;  // memory ran out for one

}  // namespace

void RememberBackup(const FileId& id)
{
	if (gBackupCount == gBackupRoom) {
		std::size_t room = gBackupRoom == 0 ? 64 : gBackupRoom * 2;
		void* grown = std::realloc(gBackups, room * sizeof(FileId));
		if (grown == nullptr) {
			gBackupForgotten = true;
			return;
		}
		gBackups = static_cast<FileId*>(grown);
		gBackupRoom = room;
	}
	gBackups[gBackupCount++] = id;
}

bool IsBackupOfThisRun(const char* name)
{
	if (gBackupCount == 0 && !gBackupForgotten)
		return false;
	FileId named;
	FileId target;
	int error = IdentifyName(name, &named, &target);
	if (error == kNoSuchFile)
		return false;
	// What cannot be told apart from this run's backups is kept as one.
	if (error != 0 || gBackupForgotten)
		return true;
	for (std::size_t i = 0; i < gBackupCount; ++i) {
		if (IsSameFile(gBackups[i], named))
			return true;
	}
	return false;
}
