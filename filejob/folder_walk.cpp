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

// The path of an entry, of the entry's name kind: a name of another kind
// than its folder's takes the folder along into UTF-8, so that one path is
// one kind. False, said so, when the folder's path does not convert.
bool PathOf(Folder* folder, const Entry& entry, std::string* path)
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
	return true;
}

void ReportPassedOver(const char* path, const char* what)
{
	Report("%s %s\n", path, what);
	Report("\n\n");
}

// A folder that could not be listed: said so, and the visitor told. One
// that has become a link since its parent was listed is not followed.
void ReportUnlisted(const std::string& prefix, int error, const WalkVisitor& visitor)
{
	if (error == kFolderIsLink) {
		ReportPassedOver(prefix.substr(0, prefix.size() - 1).c_str(),
		    "is a link to a folder. Not followed.");
		return;
	}
	Report("Could not read the folder %s (%s). Its pages are not cleaned.\n", prefix.c_str(),
	    DescribeError(error));
	Report("\n\n");
	visitor.unreadableFolder(visitor.context, prefix.c_str());
}

std::int64_t WalkBelow(const std::string& prefix, PathKind kind, const WalkVisitor& visitor)
{
	Folder folder = {prefix, kind, std::string()};
	Entries entries;
	int error = ListFolder(prefix.c_str(), CollectEntry, &entries);
	if (error != 0)
		ReportUnlisted(prefix, error, visitor);
	std::sort(entries.begin(), entries.end(), NameBefore);
	std::int64_t pages = 0;
	std::string path;
	for (const Entry& entry : entries) {
		bool page = entry.kind == kPathFile || entry.kind == kPathFileLink;
		if (!page || !IsHtmlName(entry.name.c_str()) || !PathOf(&folder, entry, &path))
			continue;
		PathKindScope pathKind(entry.nameKind);
		if (entry.kind == kPathFileLink) {
			ReportPassedOver(path.c_str(), "is a link to a file. Not followed.");
			continue;
		}
		visitor.page(visitor.context, path.c_str());
		++pages;
	}
	for (const Entry& entry : entries) {
		if (IsSkippedFolderName(entry.name.c_str()))
			continue;
		if (entry.kind != kPathFolder && entry.kind != kPathFolderLink &&
		    entry.kind != kPathHiddenFolder)
			continue;
		if (!PathOf(&folder, entry, &path))
			continue;
		PathKindScope pathKind(entry.nameKind);
		if (entry.kind == kPathFolder)
			pages += WalkBelow(path + PathSeparator(), entry.nameKind, visitor);
		else if (entry.kind == kPathFolderLink)
			ReportPassedOver(path.c_str(), "is a link to a folder. Not followed.");
		else
			ReportPassedOver(path.c_str(), "is a hidden folder. Passed over.");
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
	std::string root = WithSeparator(folder);
	BeginFolderWalk(root.c_str());
	std::int64_t pages = WalkBelow(root, CurrentPathKind(), visitor);
	EndFolderWalk();
	if (pages == 0) {
		Report("No .htm or .html page in the folder %s or below it.\n", folder);
		Report("\n\n");
	}
	return pages;
}
