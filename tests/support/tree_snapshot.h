// A tree as a run may change it: every name below a folder with its
// bytes (a link's target), mode and modification and change times, to
// show that a run that promises to write nothing wrote nothing.
#ifndef QUELLMARK_TESTS_SUPPORT_TREE_SNAPSHOT_H
#define QUELLMARK_TESTS_SUPPORT_TREE_SNAPSHOT_H

#include <filesystem>
#include <map>
#include <string>

struct TreeEntry {
	std::string bytes;  // contents, a link's target, or "" for a folder
	unsigned mode;
	long long modified;  // nanoseconds
	long long changed;
	bool operator==(const TreeEntry&) const = default;
};

using Snapshot = std::map<std::string, TreeEntry>;

Snapshot TakeSnapshot(const std::filesystem::path& root);

// Fails the test for each name gone, new, or changed in bytes, mode or times.
void ExpectSameTree(const Snapshot& before, const Snapshot& after);

#endif
