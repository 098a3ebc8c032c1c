// The backups are every one remembered, as a run may make one for each of
// its pages; the copies, far fewer, in a fixed room.
#include "filejob/run_files.h"

#include <cstdint>
#include <cstdlib>

namespace {

// A run's backups are held by volume: a run meets few volumes, so each
// backup costs the 8 bytes of its index on its volume.
struct VolumeBackups {
	std::uint64_t volume;
	std::uint64_t* indexes;
	std::size_t count;
	std::size_t room;
};

VolumeBackups* gVolumes = nullptr;
std::size_t gVolumeCount = 0;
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

VolumeBackups* VolumeOf(std::uint64_t volume);
VolumeBackups* AddVolume(std::uint64_t volume);
bool AddIndex(VolumeBackups* backups, std::uint64_t index);
void RememberCopy(const FileId& id, bool stranded);
bool IsCopy(const char* name, bool stranded);

}  // namespace

void RememberBackup(const FileId& id)
{
	VolumeBackups* backups = VolumeOf(id.volume);
	if (backups == nullptr)
		backups = AddVolume(id.volume);
	if (backups == nullptr || !AddIndex(backups, id.index))
		gBackupForgotten = true;
}

bool IsBackupOfThisRun(const char* name)
{
	if (gVolumeCount == 0 && !gBackupForgotten)
		return false;
	FileId named;
	FileId target;
	int error = IdentifyName(name, &named, &target);
	if (error == kNoSuchFile)
		return false;
	// What cannot be told apart from this run's backups is kept as one.
	if (error != 0 || gBackupForgotten)
		return true;
	const VolumeBackups* backups = VolumeOf(named.volume);
	if (backups == nullptr)
		return false;
	for (std::size_t i = 0; i < backups->count; ++i) {
		if (backups->indexes[i] == named.index)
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

VolumeBackups* VolumeOf(std::uint64_t volume)
{
	for (std::size_t i = 0; i < gVolumeCount; ++i) {
		if (gVolumes[i].volume == volume)
			return &gVolumes[i];
	}
	return nullptr;
}

VolumeBackups* AddVolume(std::uint64_t volume)
{
	void* grown = std::realloc(gVolumes, (gVolumeCount + 1) * sizeof(VolumeBackups));
	if (grown == nullptr)
		return nullptr;
	gVolumes = static_cast<VolumeBackups*>(grown);
	gVolumes[gVolumeCount] = VolumeBackups{volume, nullptr, 0, 0};
	return &gVolumes[gVolumeCount++];
}

// Grows by half again, not twice over: the record of a run of many pages
// holds little more than their indexes.
bool AddIndex(VolumeBackups* backups, std::uint64_t index)
{
	if (backups->count == backups->room) {
		std::size_t room = backups->room < 64 ? 64 : backups->room + backups->room / 2;
		void* grown = std::realloc(backups->indexes, room * sizeof(std::uint64_t));
		if (grown == nullptr)
			return false;
		backups->indexes = static_cast<std::uint64_t*>(grown);
		backups->room = room;
	}
	backups->indexes[backups->count++] = index;
	return true;
}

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
