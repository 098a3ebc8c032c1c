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
	PathKind nameKind;
	EntryKind kind;
};

using Entries = std::vector<Entry>;

void CollectEntry(void* context, const char* name, PathKind nameKind, EntryKind kind)
{
	static_cast<Entries*>(context)->push_back(Entry{name, nameKind, kind});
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

// Byte order within a kind: std::string compares as unsigned bytes, so
// "Z" < "a" < "\x82". Bytes of two kinds do not compare as characters, so
// the names the code page holds come first and the UTF-8 ones after them.
bool NameBefore(const Entry& a, const Entry& b)
{
	if (a.nameKind != b.nameKind)
		return a.nameKind == kCodePagePath;
	return a.name < b.name;
}

// A folder being listed: its path with a separator, in one kind, and the
// same path as UTF-8 once a name of that kind needs it.
struct Folder {
	std::string prefix;
	PathKind kind;
	std::string utf8Prefix;
};

// The path of an entry, its kind put in use: a name of another kind than
// its folder's takes the folder along into UTF-8, so that one path is one
// kind. False, said so, when the folder's path does not convert.
bool UsePathOf(Folder* folder, const Entry& entry, std::string* path)
{
	if (entry.nameKind == folder->kind) {
		*path = folder->prefix + entry.name;
		return true;
	}
	if (folder->utf8Prefix.empty()) {
		std::size_t length = PathAsUtf8(folder->prefix.c_str(), nullptr, 0);
		std::string utf8(length + 1, '\0');
		if (length == 0 || PathAsUtf8(folder->prefix.c_str(), &utf8[0], utf8.size()) != length) {
			Report("A name in the folder %s could not be joined to the folder's path. It is"
			    " passed over.\n", folder->prefix.c_str());
			Report("\n\n");
			return false;
		}
		utf8.resize(length);
		folder->utf8Prefix = utf8;
	}
	*path = folder->utf8Prefix + entry.name;
	UsePathKind(entry.nameKind);
	return true;
}

std::int64_t WalkBelow(const std::string& prefix, PathKind kind, const WalkVisitor& visitor)
{
	Folder folder = {prefix, kind, std::string()};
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
	std::string path;
	for (const Entry& entry : entries) {
		if (entry.kind != kPathFile || !IsHtmlName(entry.name.c_str()))
			continue;
		if (UsePathOf(&folder, entry, &path)) {
			visitor.page(visitor.context, path.c_str());
			++pages;
		}
		UsePathKind(kind);
	}
	for (const Entry& entry : entries) {
		if (IsSkippedFolderName(entry.name.c_str()))
			continue;
		if (entry.kind != kPathFolder && entry.kind != kPathFolderLink)
			continue;
		if (!UsePathOf(&folder, entry, &path))
			continue;
		if (entry.kind == kPathFolder) {
			pages += WalkBelow(path + PathSeparator(), entry.nameKind, visitor);
		} else {
			ReportRoutine("%s is a link to a folder. Not followed.\n", path.c_str());
			ReportRoutine("\n\n");
		}
		UsePathKind(kind);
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
	PathKind kind = CurrentPathKind();
	std::int64_t pages = WalkBelow(WithSeparator(folder), kind, visitor);
	UsePathKind(kind);
	if (pages == 0) {
		Report("No .htm or .html page in the folder %s or below it.\n", folder);
		Report("\n\n");
	}
	return pages;
}
