#include "filejob/folder_walk.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "filejob/html_file_job.h"
#include "filejob/report.h"
#include "platform/platform.h"
#include "strip/byte_text.h"

namespace {

struct Entry {
	std::string name;
	EntryKind kind;
};

using Entries = std::vector<Entry>;

void CollectEntry(void* context, const char* name, EntryKind kind)
{
	static_cast<Entries*>(context)->push_back(Entry{name, kind});
}

// A '/' is never the second byte of a character, but a backslash can be
// (Shift-JIS 0x95 0x5C): only one that begins a character separates.
bool EndsInSeparator(const std::string& path)
{
	if (path.empty() || !IsPathSeparator(path.back()))
		return false;
	if (path.back() == '/')
		return true;
	std::size_t i = 0;
	while (i + 1 < path.size())
		i += IsLeadByte(path[i]) ? 2 : 1;
	return i == path.size() - 1;
}

std::string WithSeparator(const std::string& folder)
{
	return EndsInSeparator(folder) ? folder : folder + PathSeparator();
}

// Byte order: std::string compares as unsigned bytes, so "Z" < "a" < "\x82".
bool NameBefore(const Entry& a, const Entry& b)
{
	return a.name < b.name;
}

std::int64_t WalkBelow(const std::string& prefix, const WalkVisitor& visitor)
{
	Entries entries;
	int error = ListFolder(prefix.c_str(), CollectEntry, &entries);
	if (error != 0) {
		Report("Could not read the folder %s (%s). Its pages are not cleaned.\n", prefix.c_str(),
		    DescribeError(error));
		Report("\n\n");
		visitor.unreadableFolder(visitor.context, prefix.c_str());
	}
	std::sort(entries.begin(), entries.end(), NameBefore);
	std::int64_t pages = 0;
	for (const Entry& entry : entries) {
		if (entry.kind == kPathFile && IsHtmlName(entry.name.c_str())) {
			visitor.page(visitor.context, (prefix + entry.name).c_str());
			++pages;
		}
	}
	for (const Entry& entry : entries) {
		if (IsSkippedFolderName(entry.name.c_str()))
			continue;
		if (entry.kind == kPathFolder) {
			pages += WalkBelow(prefix + entry.name + PathSeparator(), visitor);
		} else if (entry.kind == kPathFolderLink) {
			Report("%s%s is a link to a folder. Not followed.\n", prefix.c_str(), entry.name.c_str());
			Report("\n\n");
		}
	}
	return pages;
}

}  // namespace

bool IsSkippedFolderName(const char* name)
{
	return name[0] == '.' || (std::strlen(name) >= 5 && MatchTagPrefix(name, "_VTI_"));
}

std::int64_t WalkFolder(const char* folder, const WalkVisitor& visitor)
{
	std::int64_t pages = WalkBelow(WithSeparator(folder), visitor);
	if (pages == 0) {
		Report("No .htm or .html page in the folder %s or below it.\n", folder);
		Report("\n\n");
	}
	return pages;
}
