/*
 * Removes leftover .bak and .tmp files in two passes. The first walks each named path, or looks at
 * it as a single page, and gathers pages and leftovers into one Sweep. Only when that is complete
 * are the pages turned into a map from each possible leftover name to its page, so a page named
 * last can still account for a leftover found first. The second pass takes each leftover and
 * removes it only when a page in that map proves what it holds. The counts and the unreached flag
 * in Sweep then give the summary and the exit status.
 */
#include "console/remove_backups.h"

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "console/summary.h"
#include "filejob/backup_choice.h"
#include "filejob/backup_origin.h"
#include "filejob/clean_job.h"
#include "filejob/partial_copy.h"
#include "filejob/report.h"
#include "filejob/walk_folder.h"
#include "platform/console.h"
#include "platform/files.h"
#include "strip/byte_text.h"

namespace {

struct FoundFile {
	std::string path;
	// The kind in force when path was found; later passes put it back with a PathKindScope before
	// they use path.
	PathKind kind;
};

// What the walks found: the pages, and the .bak and .tmp files beside
// them, each kept once, in the order found.
struct Sweep {
	bool checkOnly = false;
	std::vector<FoundFile> pages;
	std::vector<FoundFile> leftovers;
	// Covers both lists and all named paths, compared byte for byte: a file reached twice under
	// one spelling is listed once.
	std::set<std::string> seen;
	// In a check, the files that would be removed.
	long long removed = 0;
	long long left = 0;
	bool unreached = false;  // a folder not read, or a path not opened
};

void SweepPath(const char* named, Sweep* sweep);
void CollectNamedPage(const char* path, Sweep* sweep);
void CollectFound(void* context, const char* path);
void NoteUnreadableFolder(void* context, const char* folder);
bool IsSweptName(const char* name);
void SweepLeftover(const FoundFile& leftover, const std::multimap<std::string, std::string>& owners,
    Sweep* sweep);
std::multimap<std::string, std::string> OwnersOfNames(const Sweep& sweep);
void PrintSweepSummary(const Sweep& sweep);

}  // namespace

int RemoveBackups(const std::vector<const char*>& paths, bool checkOnly)
{
	if (paths.empty()) {
		Report("No page or folder was named, and --remove-backups opens no file dialog: nothing"
		       " was removed.\n");
		return kExitAllCleaned;
	}
	Sweep sweep;
	sweep.checkOnly = checkOnly;
	for (const char* path : paths)
		SweepPath(path, &sweep);
	std::multimap<std::string, std::string> owners = OwnersOfNames(sweep);
	for (const FoundFile& leftover : sweep.leftovers) {
		// Must outlast the whole handling of this leftover, for it is stamped, compared and
		// removed by its path.
		PathKindScope pathKind(leftover.kind);
		SweepLeftover(leftover, owners, &sweep);
	}
	PrintSweepSummary(sweep);
	// A folder or path that could not be read fails the run even with nothing left, since
	// leftovers may lie there unseen. A named file that is not HTML gets only its line and does
	// not change the status.
	return sweep.left > 0 || sweep.unreached ? kExitNotCleaned : kExitAllCleaned;
}

namespace {

void SweepPath(const char* named, Sweep* sweep)
{
	std::string resolved;
	PathKind kind = kCodePagePath;
	ResolveNamedPath(named, &resolved, &kind);
	// Set before the walk, because AddOnce stores the kind current at the time of each find.
	PathKindScope pathKind(kind);
	WalkVisitor visitor = {.page = CollectFound, .unreadableFolder = NoteUnreadableFolder,
	    .context = sweep, .takes = IsSweptName};
	std::int64_t walked = WalkFolder(resolved.c_str(), visitor);
	if (walked == kNotOpened)
		sweep->unreached = true;
	if (walked == kNotWalked)
		CollectNamedPage(resolved.c_str(), sweep);
}

// Adds nothing when either list already has the path. The caller's PathKindScope must still be
// open, for the current kind is stored with the path.
void AddOnce(std::vector<FoundFile>* files, const char* path, Sweep* sweep)
{
	if (sweep->seen.insert(path).second)
		files->push_back(FoundFile{path, CurrentPathKind()});
}

// The names a page's backup and partial copy may have; false for a name
// that gives none (one too long).
bool NamesBeside(const char* page, char (*names)[kPathBytesSize], int* count)
{
	*count = 0;
	// A name that cannot be made leaves count as it was, so the next try writes over the same slot
	// and the good names stay packed from index 0.
	if (AddBackupExtension(page, names[*count]))
		++*count;
	for (const char* extension : {".bak", ".tmp"}) {
		// The sibling name is made in place, so each extension starts from a fresh copy of the
		// page's name.
		std::strcpy(names[*count], page);
		if (MakeSiblingName(names[*count], kPathBytesSize, extension))
			++*count;
	}
	return *count > 0;
}

// A page named on the command line brings the files of its names beside it.
void CollectNamedPage(const char* path, Sweep* sweep)
{
	char shown[kShownNameSize];
	if (!IsHtmlName(path)) {
		Report("%s is not a HTML file or a folder. Skipping.\n", ShownName(path, shown, sizeof shown));
		return;
	}
	FileStamp stamp;
	if (int error = StampFile(path, &stamp); error != 0) {
		Report("Could not open %s (%s).\n", ShownName(path, shown, sizeof shown), DescribeError(error));
		sweep->unreached = true;
		return;
	}
	AddOnce(&sweep->pages, path, sweep);
	char names[3][kPathBytesSize];
	int count = 0;
	NamesBeside(path, names, &count);
	for (int i = 0; i < count; ++i) {
		// The stamp serves here only to tell whether the file is there; a page without a backup or
		// partial copy is normal and gets no line.
		if (StampFile(names[i], &stamp) == 0)
			AddOnce(&sweep->leftovers, names[i], sweep);
	}
}

void CollectFound(void* context, const char* path)
{
	Sweep* sweep = static_cast<Sweep*>(context);
	// The walk takes only names that pass IsSweptName, so one that is not HTML ends in .bak or
	// .tmp.
	AddOnce(IsHtmlName(path) ? &sweep->pages : &sweep->leftovers, path, sweep);
}

void NoteUnreadableFolder(void* context, const char*)
{
	static_cast<Sweep*>(context)->unreached = true;
}

bool EndsInFolded(const char* name, const char* extension)
{
	std::size_t length = std::strlen(name);
	std::size_t size = std::strlen(extension);
	// For "page.bak" the compare starts at 8 - 4 = 4. A string that is nothing but the extension
	// is refused, since 4 is not greater than 4.
	return length > size && MatchTagPrefix(name + length - size, extension);
}

bool IsSweptName(const char* name)
{
	return IsHtmlName(name) || EndsInFolded(name, ".BAK") || EndsInFolded(name, ".TMP");
}

// Each name a page's backup or partial copy may have, with the page.
std::multimap<std::string, std::string> OwnersOfNames(const Sweep& sweep)
{
	// A multimap, because pages that differ only in their extension may share a name; each of them
	// is then tried as the owner.
	std::multimap<std::string, std::string> owners;
	char names[3][kPathBytesSize];
	for (const FoundFile& page : sweep.pages) {
		PathKindScope pathKind(page.kind);
		int count = 0;
		NamesBeside(page.path.c_str(), names, &count);
		for (int i = 0; i < count; ++i)
			owners.emplace(names[i], page.path);
	}
	return owners;
}

void PrintSweepSummary(const Sweep& sweep)
{
	long long files = sweep.removed + sweep.left;
	if (sweep.checkOnly)
		Report("Check: %lld backups and partial copies: %lld would be removed, %lld would be left.\n",
		    files, sweep.removed, sweep.left);
	else
		Report("Remove backups: %lld backups and partial copies: %lld removed, %lld left.\n", files,
		    sweep.removed, sweep.left);
}

// What a .bak or .tmp holds that makes it safe to remove: a page's
// original, or what cleaning the page stops at; the page that gives it.
const char* FindProvingPage(const char* leftover, bool partialCopy,
    const std::multimap<std::string, std::string>& owners)
{
	// Keys match byte for byte, so a leftover spelled otherwise than NamesBeside builds it has no
	// owner and stays. The page returned points into the map, which must outlive its use.
	auto [first, last] = owners.equal_range(leftover);
	for (auto it = first; it != last; ++it) {
		const char* page = it->second.c_str();
		if (partialCopy ? IsPartialCopyOf(leftover, page) : IsOriginalOf(leftover, page))
			return page;
	}
	return nullptr;
}

const char* FirstOwner(const char* leftover, const std::multimap<std::string, std::string>& owners)
{
	// With several owners find may give any one of them, which is enough here: the page is only
	// named in a message and proves nothing.
	auto owner = owners.find(leftover);
	return owner != owners.end() ? owner->second.c_str() : nullptr;
}

// owner is a page whose backup or temporary name it has, or null.
void ReportLeft(const char* shown, bool partialCopy, const char* owner)
{
	char shownPage[kShownNameSize];
	if (owner == nullptr) {
		Report("%s: is left: no page beside it has it as its %s.\n", shown,
		    partialCopy ? "temporary file" : "backup");
		return;
	}
	const char* page = ShownName(owner, shownPage, sizeof shownPage);
	if (partialCopy)
		Report("%s: is left: it is not what cleaning %s stops at (it may be another program's"
		       " file, or a copy another run is writing).\n", shown, page);
	else
		Report("%s: is left: cleaned, it does not give %s as it is now (the page was changed"
		       " since, or it is not that page's backup).\n", shown, page);
}

// Every way out adds one to either removed or left, so their sum is the number of leftovers, which
// the summary prints as its total.
void SweepLeftover(const FoundFile& leftover, const std::multimap<std::string, std::string>& owners,
    Sweep* sweep)
{
	const char* path = leftover.path.c_str();
	bool partialCopy = EndsInFolded(path, ".TMP");
	char shown[kShownNameSize];
	char shownPage[kShownNameSize];
	const char* name = ShownName(path, shown, sizeof shown);
	FileStamp stamp;
	// Taken before the file is compared: a stamp taken afterwards would already include a save
	// made during the compare, and HasStamp below could not tell.
	int error = StampFile(path, &stamp);
	const char* page = error == 0 ? FindProvingPage(path, partialCopy, owners) : nullptr;
	if (page == nullptr) {
		if (error != 0)
			Report("%s: is left: it could not be read (%s).\n", name, DescribeError(error));
		else
			ReportLeft(name, partialCopy, FirstOwner(path, owners));
		++sweep->left;
		return;
	}
	const char* what = partialCopy ? "the partial copy of" : "the original of";
	const char* pageName = ShownName(page, shownPage, sizeof shownPage);
	// A check stops only after the same proof a real run needs, so it names the files that run
	// would go on to remove.
	if (sweep->checkOnly) {
		ReportRoutine("%s: would be removed (%s %s)\n", name, what, pageName);
		++sweep->removed;
		return;
	}
	// A file saved over it since it was compared is someone's new work.
	if (!HasStamp(path, stamp)) {
		Report("%s: is left: it was changed while it was compared with %s.\n", name, pageName);
		++sweep->left;
		return;
	}
	error = RemoveFile(path);
	// A file that is already gone counts as removed, since the result is the one wanted.
	if (error != 0 && error != kNoSuchFile) {
		Report("%s: could not be removed (%s).\n", name, DescribeError(error));
		++sweep->left;
		return;
	}
	ReportRoutine("%s: removed (%s %s)\n", name, what, pageName);
	++sweep->removed;
}

}  // namespace
