#include "filejob/walk_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "filejob/clean_group.h"
#include "filejob/page_at_hand.h"
#include "filejob/report.h"
#include "platform/files.h"
#include "strip/byte_text.h"

namespace {

// A folder of many pages is held as its names one after the other and a
// pointer each, not a string each: each name has its two kinds in the two
// bytes before it, so what a walk holds grows by the names' bytes and 10
// more a name. Both grow by half again, not twice over, and in place where
// the allocator can.
struct Entry {
	union {
		std::size_t at;    // while listed: where the name starts in the names
		const char* name;  // once the listing is whole
	};
};

PathKind NameKindOf(const Entry& entry)
{
	return static_cast<PathKind>(static_cast<unsigned char>(entry.name[-2]));
}

EntryKind KindOf(const Entry& entry)
{
	return static_cast<EntryKind>(static_cast<unsigned char>(entry.name[-1]));
}

struct Entries {
	Entry* items = nullptr;
	std::size_t count = 0;
	std::size_t room = 0;

	Entry* begin() const { return items; }
	Entry* end() const { return items + count; }
};

struct Listing {
	const WalkVisitor* visitor = nullptr;
	char* names = nullptr;  // each name after its kinds, with its terminator
	std::size_t namesSize = 0;
	std::size_t namesRoom = 0;
	Entries entries;
	std::size_t seen = 0;  // the names listed, those left out included
	int error = 0;         // memory ran out: the rest is not held
};

// A folder being listed: its path with a separator, in one kind, and the
// same path as UTF-8 once a name of that kind needs it.
struct Folder {
	std::string prefix;
	PathKind kind;
	std::string utf8Prefix;
};

std::string WithSeparator(const std::string& folder);
bool EndsInSeparator(const std::string& path);
void ReportUnopened(const char* folder, int error);
std::int64_t WalkOpened(FolderHandle handle, const std::string& prefix, PathKind kind,
    const WalkVisitor& visitor);
void CollectEntry(void* context, const char* name, PathKind nameKind, EntryKind kind);
bool IsBackupName(const char* name);
bool MakeRoom(void** items, std::size_t* room, std::size_t need, std::size_t size);
void EndListing(Listing* listing);
void ReportUnlisted(const std::string& prefix, int error, const WalkVisitor& visitor);
bool NameBefore(const Entry& a, const Entry& b);
std::int64_t CleanPagesOf(FolderHandle handle, Folder* folder, const Entries& entries,
    const WalkVisitor& visitor);
bool PathOf(Folder* folder, const Entry& entry, std::string* path);
void ReportLink(const std::string& path, const char* what);
void VisitBackups(Folder* folder, const Entries& entries, const WalkVisitor& visitor);
std::int64_t WalkSubfolder(FolderHandle parent, const Entry& entry, const std::string& path,
    const WalkVisitor& visitor);
void ReportUnreadFolder(const std::string& prefix, int error);
void ReportHidden(const std::string& path);
const char* Shown(const std::string& path, char* buffer);
void FreeListing(Listing* listing);

}  // namespace

std::int64_t WalkFolder(const char* folder, const WalkVisitor& visitor)
{
	FolderHandle handle;
	std::string prefix = WithSeparator(folder);
	int error = OpenFolder(kNoFolder, nullptr, folder, &handle);
	// A page's name that does not open is the file job's to report.
	if (error == kNotAFolder || (error != 0 && IsHtmlName(folder)))
		return kNotWalked;
	if (error != 0) {
		ReportUnopened(folder, error);
		return kNotOpened;
	}
	// Pages named before the walk are put in place before any name of it
	// is looked up in a folder it holds.
	SettlePageGroup();
	BeginFolderWalk(prefix.c_str());
	std::int64_t pages = WalkOpened(handle, prefix, CurrentPathKind(), visitor);
	EndFolderWalk();
	CloseFolder(handle);
	if (pages == 0) {
		char shown[kShownNameSize];
		Report("No .htm or .html page in the folder %s or below it.\n",
		    ShownName(folder, shown, sizeof shown));
		Report("\n\n");
	}
	return pages;
}

int RevisitPage(const char* folder, const char* path, void (*visit)(void* context, const char* path),
    void* context)
{
	std::string prefix = WithSeparator(folder);
	std::string page = path;
	// A page of another kind than its folder's is found by its path alone,
	// as the platforms of such paths do.
	if (page.compare(0, prefix.size(), prefix) != 0) {
		visit(context, path);
		return 0;
	}
	FolderHandle handle;
	int error = OpenFolder(kNoFolder, nullptr, folder, &handle);
	if (error != 0) {
		ReportUnopened(folder, error);
		return error;
	}
	std::size_t at = prefix.size();
	for (std::size_t i = at; i < page.size(); i += IsLeadByte(page[i]) ? 2 : 1) {
		if (!IsPathSeparator(page[i]))
			continue;
		FolderHandle next;
		std::string sub = page.substr(0, i + 1);
		error = OpenFolder(handle, page.substr(at, i - at).c_str(), sub.c_str(), &next);
		CloseFolder(handle);
		if (error == kFolderIsLink)
			ReportLink(page.substr(0, i), "folder");
		else if (error != 0)
			ReportUnreadFolder(sub, error);
		if (error != 0)
			return error;
		handle = next;
		prefix = sub;
		at = i + 1;
	}
	UseFolderOfNames(handle, prefix.c_str());
	visit(context, path);
	UseFolderOfNames(kNoFolder, nullptr);
	CloseFolder(handle);
	return 0;
}

bool IsSkippedFolderName(const char* name)
{
	return name[0] == '.' || (std::strlen(name) >= 5 && MatchTagPrefix(name, "_VTI_"));
}

namespace {

std::string WithSeparator(const std::string& folder)
{
	return EndsInSeparator(folder) ? folder : folder + PathSeparator();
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

void ReportUnopened(const char* folder, int error)
{
	char shown[kShownNameSize];
	Report("Could not open %s (%s).\n", ShownName(folder, shown, sizeof shown),
	    DescribeError(error));
	Report("\n\n");
}

std::int64_t WalkOpened(FolderHandle handle, const std::string& prefix, PathKind kind,
    const WalkVisitor& visitor)
{
	Folder folder = {prefix, kind, std::string()};
	Listing listing;
	listing.visitor = &visitor;
	int error = ListOpenedFolder(handle, prefix.c_str(), CollectEntry, &listing);
	if (error == 0)
		error = listing.error;
	EndListing(&listing);
	Entries& entries = listing.entries;
	if (error != 0 && listing.seen == 0)
		ReportUnlisted(prefix, error, visitor);
	std::sort(entries.begin(), entries.end(), NameBefore);
	std::int64_t pages = CleanPagesOf(handle, &folder, entries, visitor);
	if (error != 0 && listing.seen != 0) {
		// What was listed before the failure has been cleaned; the rest of
		// the folder was never seen.
		char shown[kShownNameSize];
		Report("Could not read the folder %s to its end (%s). %lld of its pages were handled;"
		       " the rest were not.\n", Shown(prefix, shown), DescribeError(error),
		    static_cast<long long>(pages));
		Report("\n\n");
		visitor.unreadableFolder(visitor.context, prefix.c_str());
	}
	std::string path;
	for (const Entry& entry : entries) {
		if (IsSkippedFolderName(entry.name))
			continue;
		if (KindOf(entry) != kPathFolder && KindOf(entry) != kPathFolderLink &&
		    KindOf(entry) != kPathHiddenFolder)
			continue;
		if (!PathOf(&folder, entry, &path))
			continue;
		PathKindScope pathKind(NameKindOf(entry));
		if (KindOf(entry) == kPathFolder)
			pages += WalkSubfolder(handle, entry, path, visitor);
		else if (KindOf(entry) == kPathFolderLink)
			ReportLink(path, "folder");
		else
			ReportHidden(path);
	}
	FreeListing(&listing);
	return pages;
}

// Only what the walk goes on to: the names its visitor takes (pages by
// default) and links at them, the backups it asks for, and folders of
// every kind.
void CollectEntry(void* context, const char* name, PathKind nameKind, EntryKind kind)
{
	bool file = kind == kPathFile || kind == kPathFileLink;
	bool folder = kind == kPathFolder || kind == kPathFolderLink || kind == kPathHiddenFolder;
	auto* listing = static_cast<Listing*>(context);
	const WalkVisitor& visitor = *listing->visitor;
	if (listing->error != 0)
		return;
	++listing->seen;
	bool taken = visitor.takes != nullptr ? visitor.takes(name) : IsHtmlName(name);
	bool backup = visitor.backup != nullptr && kind == kPathFile && IsBackupName(name);
	if (!(file && (taken || backup)) && !folder)
		return;
	std::size_t length = std::strlen(name) + 1;
	Entries* entries = &listing->entries;
	void* items = entries->items;
	void* names = listing->names;
	bool room = MakeRoom(&items, &entries->room, entries->count + 1, sizeof(Entry));
	entries->items = static_cast<Entry*>(items);
	room = room && MakeRoom(&names, &listing->namesRoom, listing->namesSize + 2 + length, 1);
	listing->names = static_cast<char*>(names);
	if (!room) {
		--listing->seen;
		listing->error = ENOMEM;
		return;
	}
	char* at = listing->names + listing->namesSize;
	at[0] = static_cast<char>(nameKind);
	at[1] = static_cast<char>(kind);
	std::memcpy(at + 2, name, length);
	entries->items[entries->count++] = Entry{{listing->namesSize + 2}};
	listing->namesSize += 2 + length;
}

bool IsBackupName(const char* name)
{
	std::size_t length = std::strlen(name);
	return length >= 4 && std::strcmp(name + length - 4, ".bak") == 0;
}

// Room for need items of size bytes in *items, which has room for *room.
bool MakeRoom(void** items, std::size_t* room, std::size_t need, std::size_t size)
{
	if (need <= *room)
		return true;
	std::size_t grown = *room < 64 ? 64 : *room + *room / 2;
	if (grown < need)
		grown = need;
	if (grown > static_cast<std::size_t>(-1) / size)
		return false;
	void* moved = std::realloc(*items, grown * size);
	if (moved == nullptr)
		return false;
	*items = moved;
	*room = grown;
	return true;
}

// The names stay where they are from here on.
void EndListing(Listing* listing)
{
	for (Entry& entry : listing->entries) {
		const char* name = listing->names + entry.at;
		entry.name = name;
	}
}

// A folder that could not be listed: said so, and the visitor told. One
// that has become a link since its parent was listed is not followed.
void ReportUnlisted(const std::string& prefix, int error, const WalkVisitor& visitor)
{
	if (error == kFolderIsLink) {
		ReportLink(prefix.substr(0, prefix.size() - 1), "folder");
		return;
	}
	ReportUnreadFolder(prefix, error);
	visitor.unreadableFolder(visitor.context, prefix.c_str());
}

// Byte order within a kind: strcmp compares as unsigned bytes, so
// "Z" < "a" < "\x82". Bytes of two kinds do not compare as characters, so
// the names the code page holds come first and the UTF-8 ones after them.
bool NameBefore(const Entry& a, const Entry& b)
{
	if (NameKindOf(a) != NameKindOf(b))
		return NameKindOf(a) == kCodePagePath;
	return std::strcmp(a.name, b.name) < 0;
}

// The pages of one opened folder, each found and changed in that folder
// (see UseFolderOfNames). A link at a page's name is named, not followed.
std::int64_t CleanPagesOf(FolderHandle handle, Folder* folder, const Entries& entries,
    const WalkVisitor& visitor)
{
	std::int64_t pages = 0;
	std::string path;
	for (const Entry& entry : entries) {
		bool (*takes)(const char*) = visitor.takes != nullptr ? visitor.takes : IsHtmlName;
		if ((KindOf(entry) != kPathFile && KindOf(entry) != kPathFileLink) || !takes(entry.name))
			continue;
		if (!PathOf(folder, entry, &path))
			continue;
		PathKindScope pathKind(NameKindOf(entry));
		if (KindOf(entry) == kPathFileLink) {
			ReportLink(path, "file");
			continue;
		}
		UseFolderOfNames(handle, folder->prefix.c_str());
		visitor.page(visitor.context, path.c_str());
		UseFolderOfNames(kNoFolder, nullptr);
		++pages;
	}
	// The copies still waiting are put in place while their folder is the
	// one their names are found in.
	UseFolderOfNames(handle, folder->prefix.c_str());
	SettlePageGroup();
	VisitBackups(folder, entries, visitor);
	UseFolderOfNames(kNoFolder, nullptr);
	return pages;
}

// The path of an entry, of the entry's name kind: a name of another kind
// than its folder's takes the folder along into UTF-8, so that one path is
// one kind. False, said so, when the folder's path does not convert.
bool PathOf(Folder* folder, const Entry& entry, std::string* path)
{
	if (NameKindOf(entry) == folder->kind) {
		*path = folder->prefix + entry.name;
		return true;
	}
	if (folder->utf8Prefix.empty()) {
		std::size_t length = PathAsUtf8(folder->prefix.c_str(), nullptr, 0);
		std::string utf8(length + 1, '\0');
		if (length == 0 || PathAsUtf8(folder->prefix.c_str(), &utf8[0], utf8.size()) != length) {
			char shown[kShownNameSize];
			Report("A name in the folder %s could not be joined to the folder's path. It is"
			    " passed over.\n", ShownName(folder->prefix.c_str(), shown, sizeof shown));
			Report("\n\n");
			return false;
		}
		utf8.resize(length);
		folder->utf8Prefix = utf8;
	}
	*path = folder->utf8Prefix + entry.name;
	return true;
}

void ReportLink(const std::string& path, const char* what)
{
	char shown[kShownNameSize];
	ReportRoutine("%s is a link to a %s. Not followed.\n", Shown(path, shown), what);
	ReportRoutine("\n\n");
}

// The backups of the folder, for a visitor that asks for them: in the
// folder of names the pages were found in.
void VisitBackups(Folder* folder, const Entries& entries, const WalkVisitor& visitor)
{
	if (visitor.backup == nullptr)
		return;
	std::string path;
	for (const Entry& entry : entries) {
		if (KindOf(entry) != kPathFile || !IsBackupName(entry.name))
			continue;
		if (!PathOf(folder, entry, &path))
			continue;
		PathKindScope pathKind(NameKindOf(entry));
		visitor.backup(visitor.context, path.c_str());
	}
}

// A subfolder is opened in its parent without following a link, so that
// one swapped for a link after the listing is not entered either.
std::int64_t WalkSubfolder(FolderHandle parent, const Entry& entry, const std::string& path,
    const WalkVisitor& visitor)
{
	std::string prefix = path + PathSeparator();
	FolderHandle handle;
	int error = OpenFolder(parent, entry.name, prefix.c_str(), &handle);
	if (error == kFolderIsLink) {
		ReportLink(path, "folder");
		return 0;
	}
	if (error != 0) {
		ReportUnreadFolder(prefix, error);
		visitor.unreadableFolder(visitor.context, prefix.c_str());
		return 0;
	}
	std::int64_t pages = WalkOpened(handle, prefix, NameKindOf(entry), visitor);
	CloseFolder(handle);
	return pages;
}

void ReportUnreadFolder(const std::string& prefix, int error)
{
	char shown[kShownNameSize];
	Report("Could not read the folder %s (%s). Its pages are not cleaned.\n", Shown(prefix, shown),
	    DescribeError(error));
	Report("\n\n");
}

void ReportHidden(const std::string& path)
{
	char shown[kShownNameSize];
	// Windows marks folders hidden or system; either keeps them from view.
	ReportRoutine("%s is a hidden or system folder. Passed over.\n", Shown(path, shown));
	ReportRoutine("\n\n");
}

const char* Shown(const std::string& path, char* buffer)
{
	return ShownName(path.c_str(), buffer, kShownNameSize);
}

void FreeListing(Listing* listing)
{
	std::free(listing->names);
	std::free(listing->entries.items);
}

}  // namespace
