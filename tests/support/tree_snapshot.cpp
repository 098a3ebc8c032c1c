/*
 * Records the state of a folder tree and compares two such records, one taken before a run and one
 * after. Differences are reported as non-fatal failures, so one comparison can name several.
 * Access times are left out, as reading the files here may move them.
 */
#include "tests/support/tree_snapshot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

Snapshot TakeSnapshot(const fs::path& root)
{
	Snapshot snapshot;
	for (const fs::directory_entry& item : fs::recursive_directory_iterator(root)) {
		struct stat info;
		// lstat describes a link itself rather than its target.
		if (lstat(item.path().c_str(), &info) != 0) {
			ADD_FAILURE() << "cannot look at " << item.path();
			continue;
		}
		std::string bytes;
		if (S_ISLNK(info.st_mode))
			bytes = fs::read_symlink(item.path()).string();
		else if (S_ISREG(info.st_mode))
			bytes = ReadWholeFile(item.path());
		snapshot[fs::relative(item.path(), root).string()] = TreeEntry{bytes, info.st_mode,
		    info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec,
		    info.st_ctim.tv_sec * 1000000000LL + info.st_ctim.tv_nsec};
	}
	return snapshot;
}

void ExpectSameTree(const Snapshot& before, const Snapshot& after)
{
	EXPECT_EQ(before.size(), after.size());
	for (const auto& [name, entry] : before) {
		auto found = after.find(name);
		if (found == after.end()) {
			ADD_FAILURE() << name << " is gone";
			continue;
		}
		EXPECT_TRUE(found->second == entry) << name << " changed (bytes, mode or times)";
	}
	// The first loop cannot see added names, and equal sizes can hide one gone and one new.
	for (const auto& [name, entry] : after)
		EXPECT_TRUE(before.count(name) != 0) << name << " is new";
}
