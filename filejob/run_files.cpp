// The backups are every one remembered, as a run may make one for each of
// its pages; the copies, far fewer, in a fixed room.
#include "filejob/run_files.h"

#include <cstdlib>

namespace {

FileId* gBackups = nullptr;
std::size_t gBackupCount = 0;
std::size_t gBackupRoom = 0;
bool gBackupForgotten = false;  // memory ran out for one

// Enough for the pages of any run the offer retries at once; past it a
// copy is not known as the run's own, and its deletion is reported.
constexpr int kKeptCopies = 1024;

struct KeptCopy {
	FileId id;
	bool stranded;
};

KeptCopy gKept[kKeptCopies];
int gKeptCount = 0;

void RememberCopy(const FileId& id, bool stranded);
bool IsCopy(const char* name, bool stranded);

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

void RememberKeptCopy(const FileId& id)
{
	RememberCopy(id, false);
}

bool IsKeptCopyOfThisRun(const char* name)
{
	return IsCopy(name, false);
}

void RememberStrandedCopy(const FileId& id)
{
	RememberCopy(id, true);
}

bool IsStrandedCopyOfThisRun(const char* name)
{
	return IsCopy(name, true);
}

namespace {

void RememberCopy(const FileId& id, bool stranded)
{
	if (gKeptCount < kKeptCopies)
		gKept[gKeptCount++] = KeptCopy{.id = id, .stranded = stranded};
}

// A stranded copy is also kept; a kept one is not stranded.
bool IsCopy(const char* name, bool stranded)
{
	FileId named;
	FileId target;
	if (gKeptCount == 0 || IdentifyName(name, &named, &target) != 0)
		return false;
	for (int i = 0; i < gKeptCount; ++i) {
		if (IsSameFile(gKept[i].id, named) && (gKept[i].stranded || !stranded))
			return true;
	}
	return false;
}

}  // namespace
