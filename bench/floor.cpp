// The least a cleaning program must do per page, as a yardstick: open the
// page, read it, create the temporary file, write the bytes unchanged,
// close both, rename the page to the backup and the copy to the page:
// eight system calls, no scan. Pages up to the buffer's size only.
//   floor [--sync=none|page|group] PAGE...
// The copies are not made durable (none, the default); made durable one by
// one with fdatasync before their renames (page); or in groups of up to 64
// pages (group): each copy's write-back started as soon as it is written,
// a wait for all of them to be written, one fdatasync that commits the
// file system's journal and flushes the disk's cache for the group, then
// the group's renames.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE 1
#endif
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

enum Sync { kNoSync, kSyncEachPage, kSyncEachGroup };

constexpr int kGroupPages = 64;

char gBuffer[1 << 20];

std::string Sibling(const char* path, const char* extension)
{
	std::string name = path;
	std::size_t dot = name.rfind('.');
	if (dot != std::string::npos)
		name.resize(dot);
	return name + extension;
}

// The page's copy at its temporary name, written, durable or on its way to
// the disk as sync says, and left open in *out.
bool WriteCopy(const char* path, Sync sync, int* out)
{
	std::string temporary = Sibling(path, ".tmp");
	int in = open(path, O_RDONLY);
	if (in < 0)
		return false;
	ssize_t got = read(in, gBuffer, sizeof gBuffer);
	*out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
	bool ok = got >= 0 && static_cast<std::size_t>(got) < sizeof gBuffer && *out >= 0 &&
	    write(*out, gBuffer, static_cast<std::size_t>(got)) == got;
	ok = close(in) == 0 && ok;
	if (ok && sync == kSyncEachPage)
		ok = fdatasync(*out) == 0;
	if (ok && sync == kSyncEachGroup)
		ok = sync_file_range(*out, 0, 0, SYNC_FILE_RANGE_WRITE) == 0;
	return ok;
}

bool PutInPlace(const char* path)
{
	std::string temporary = Sibling(path, ".tmp");
	std::string backup = Sibling(path, ".bak");
	return rename(path, backup.c_str()) == 0 && rename(temporary.c_str(), path) == 0;
}

// The write-back of every copy is under way: wait for each to be written,
// then one fdatasync commits the journal, with every copy's size and
// blocks in it, and flushes the disk's cache.
bool SyncGroup(const std::vector<int>& copies)
{
	const unsigned written = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
	for (int copy : copies) {
		if (sync_file_range(copy, 0, 0, written) != 0)
			return false;
	}
	return copies.empty() || fdatasync(copies.back()) == 0;
}

// Each of count pages written, made durable as sync says, closed and put
// in place.
bool CleanGroup(char** pages, int count, Sync sync)
{
	std::vector<int> copies;
	bool ok = true;
	for (int i = 0; i < count && ok; ++i) {
		int copy = -1;
		ok = WriteCopy(pages[i], sync, &copy);
		if (copy >= 0)
			copies.push_back(copy);
		if (!ok)
			perror(pages[i]);
	}
	if (ok && sync == kSyncEachGroup)
		ok = SyncGroup(copies);
	for (int copy : copies)
		ok = close(copy) == 0 && ok;
	for (int i = 0; i < count && ok; ++i) {
		ok = PutInPlace(pages[i]);
		if (!ok)
			perror(pages[i]);
	}
	return ok;
}

Sync ParseSync(const char* how)
{
	if (strcmp(how, "page") == 0)
		return kSyncEachPage;
	if (strcmp(how, "group") == 0)
		return kSyncEachGroup;
	return kNoSync;
}

}  // namespace

int main(int argc, char** argv)
{
	Sync sync = kNoSync;
	int first = 1;
	if (argc > 1 && strncmp(argv[1], "--sync=", 7) == 0) {
		sync = ParseSync(argv[1] + 7);
		first = 2;
	}
	int group = sync == kSyncEachGroup ? kGroupPages : 1;
	for (int i = first; i < argc; i += group) {
		int count = argc - i < group ? argc - i : group;
		if (!CleanGroup(argv + i, count, sync))
			return 1;
	}
	return 0;
}
