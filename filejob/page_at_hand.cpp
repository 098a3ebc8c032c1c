// The names of a page and the checks every verb makes before it acts:
// whatever a verb does to a page, it does to a page that passed them.
#include "filejob/page_at_hand.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "filejob/report.h"
#include "platform/files.h"
#include "strip/byte_text.h"

namespace {

// Each refusal's outcome and text in each form. A job's text follows the
// page's FILE line and takes the detail alone; a listing's names the page
// first, then the detail where it has one. The detail: the limit for a
// path too long, the system's words for an open that failed, the name
// that is the page.
struct RefusalTexts {
	PageRefusal refusal;
	JobOutcome outcome;
	const char* clean;
	const char* check;
	const char* restore;
};

const char* FindOwnSibling(const JobNames& names, const OpenedPage& page);
const RefusalTexts& RefusalOf(PageRefusal refusal);
const char* TextIn(const RefusalTexts& texts, RefusalForm form);
const char* RefusalDetail(const PageAtHand& hand, char* shown, char* limit, std::size_t size);

}  // namespace

bool IsHtmlName(const char* path)
{
	std::size_t length = std::strlen(path);
	if (length < 4)
		return false;
	if (MatchTagPrefix(path + length - 4, ".HTM"))
		return true;
	return length >= 5 && MatchTagPrefix(path + length - 5, ".HTML");
}

bool FitsPathLimit(const char* path, std::size_t added)
{
	return PathLength(path) + added < kPathBufferSize;
}

bool MakeSiblingName(char* name, std::size_t capacity, const char* extension)
{
	// Dots are sought under the lead-byte rule, and only one after the last
	// separator counts, so the derived names never leave the file's folder.
	// A separator byte counts even as the second byte of a character: the
	// cut is then skipped, which can only keep the names in the folder.
	bool utf8 = CurrentPathKind() == kUtf8Path;
	std::size_t stem = 0;
	bool dotSeen = false;
	for (std::size_t i = 0; name[i] != '\0'; ++i) {
		if (IsPathSeparator(name[i])) {
			dotSeen = false;
		} else if (name[i] == '.') {
			dotSeen = true;
			stem = i;
		} else if (utf8) {
			// No byte of a UTF-8 character but its first is below 0x80,
			// so every '.' and separator seen is one.
		} else if (IsLeadByte(name[i]) && name[i + 1] != '\0') {
			++i;
			if (IsPathSeparator(name[i]))
				dotSeen = false;
		}
	}
	if (!dotSeen)
		stem = std::strlen(name);
	std::size_t extensionLength = std::strlen(extension);
	if (stem + extensionLength + 1 > capacity)
		return false;
	std::memcpy(name + stem, extension, extensionLength + 1);
	return true;
}

bool AddBackupExtension(const char* page, char* name)
{
	std::size_t length = std::strlen(page);
	if (length + 5 > kPathBytesSize || !FitsPathLimit(page, 4))
		return false;
	std::memcpy(name, page, length);
	std::memcpy(name + length, ".bak", 5);
	return true;
}

bool IsBackupNameOf(const char* backup, const char* page)
{
	char derived[kPathBytesSize];
	if (std::strlen(page) >= sizeof derived)
		return false;
	std::strcpy(derived, page);
	return MakeSiblingName(derived, sizeof derived, ".bak") && std::strcmp(derived, backup) == 0;
}

bool DeriveNames(const char* path, JobNames* names)
{
	if (std::strlen(path) >= kPathBytesSize || !FitsPathLimit(path))
		return false;
	std::strcpy(names->path, path);
	std::strcpy(names->temporary, path);
	std::strcpy(names->backup, path);
	if (!MakeSiblingName(names->temporary, kPathBytesSize, ".tmp") ||
	    !MakeSiblingName(names->backup, kPathBytesSize, ".bak") ||
	    !FitsPathLimit(names->temporary) || !FitsPathLimit(names->backup))
		return false;
	names->added = AddBackupExtension(path, names->addedBackup) ? names->addedBackup : nullptr;
	names->shownPath = Shown(names->path, names->shown[0]);
	names->shownTemporary = Shown(names->temporary, names->shown[1]);
	names->shownBackup = Shown(names->backup, names->shown[2]);
	return true;
}

const char* Shown(const char* name, char* buffer)
{
	return ShownName(name, buffer, kShownNameSize);
}

FileStamp StampOf(const OpenedPage& page)
{
	return FileStamp{.id = page.id, .size = page.size, .modified = page.modified};
}

bool HasStamp(const char* name, const FileStamp& stamp)
{
	FileStamp now;
	return StampFile(name, &now) == 0 && IsSameFile(now.id, stamp.id) && now.size == stamp.size &&
	    now.modified == stamp.modified;
}

int TakeOrOpenPage(const char* path, const OpenedPage* opened, OpenedPage* page)
{
	if (opened == nullptr)
		return OpenPage(path, page);
	*page = *opened;
	return 0;
}

void TakePageAtHand(const char* path, const OpenedPage* opened, PageOpener open, PageAtHand* hand)
{
	hand->path = path;
	hand->page = opened != nullptr ? *opened : kNoPage;
	hand->error = 0;
	hand->sibling = nullptr;
	if (!IsHtmlName(path)) {
		hand->refusal = kRefusedNotHtml;
		return;
	}
	bool fits = DeriveNames(path, &hand->names);
	int error = 0;
	if (fits || opened != nullptr) {
		hand->page = kNoPage;
		error = open(path, opened, &hand->page);
	}
	if (!fits)
		hand->refusal = kRefusedPathTooLong;
	else if (error == kNotRegularFile)
		hand->refusal = kRefusedNotRegular;
	else if (error != 0)
		hand->refusal = kRefusedUnopened;
	else if ((hand->sibling = FindOwnSibling(hand->names, hand->page)) != nullptr)
		hand->refusal = kRefusedSameFile;
	else
		hand->refusal = kPageTaken;
	hand->error = error;
}

void ReportNotHtml(const char* shown)
{
	ReportRoutine("%s is not a HTML file. Skipping.\n", shown);
}

JobOutcome RefusePageAtHand(PageAtHand* hand, RefusalForm form, const char* shown)
{
	JobOutcome outcome = kJobNotHtml;
	if (hand->refusal == kRefusedNotHtml) {
		ReportNotHtml(shown);
	} else {
		char sibling[kShownNameSize];
		char limit[48];
		ReportRefusal(hand->refusal, form, shown, RefusalDetail(*hand, sibling, limit, sizeof limit));
		outcome = RefusalOf(hand->refusal).outcome;
	}
	if (hand->page.file != kNoFile)
		CloseFile(hand->page.file);
	hand->page.file = kNoFile;
	return outcome;
}

void ReportRefusal(PageRefusal refusal, RefusalForm form, const char* shown, const char* detail)
{
	const char* text = TextIn(RefusalOf(refusal), form);
	if (form == kCleanForm)
		Report(text, detail);
	else
		Report(text, shown, detail);
}

namespace {

// What stands at the temporary or a backup name may be the page itself
// (the page a link to it, or a second name of one file): deleting or
// replacing that name would destroy the page. The backup name a job may
// use in place of its own is checked alike. Returns the name, or nullptr;
// a page that stands at its one name has no sibling that is itself.
const char* FindOwnSibling(const JobNames& names, const OpenedPage& page)
{
	if (page.soleName)
		return nullptr;
	for (const char* sibling : {static_cast<const char*>(names.temporary),
	         static_cast<const char*>(names.backup), names.added}) {
		if (sibling == nullptr)
			continue;
		FileId named;
		FileId target;
		if (IdentifyName(sibling, &named, &target) == 0 && IsSameFile(named, page.id))
			return sibling;
	}
	return nullptr;
}

constexpr RefusalTexts kRefusals[] = {
	{kRefusedPathTooLong, kJobPathTooLong,
	    "The path is too long: it and its .tmp and .bak names must be shorter than %s. The file"
	    " is unchanged.\n",
	    "%s: the path is too long: it and its .tmp and .bak names must be shorter than %s.\n",
	    "%s: is left as it is: the path is too long for its .tmp and .bak names.\n"},
	{kRefusedNotRegular, kJobSpecialFile,
	    "The file is not a regular file (a pipe, a device or a socket). It is unchanged.\n",
	    "%s: not a regular file (a pipe, a device or a socket); a run leaves it alone.\n",
	    "%s: is left as it is: it is not a regular file (a pipe, a device or a socket).\n"},
	{kRefusedUnopened, kJobOpenFailed,
	    // The system's own words follow, so that the user can tell a
	    // missing page from one that is not theirs to read.
	    "Could not open file.\n%s.\n",
	    "%s: could not be read (%s).\n",
	    "%s: could not be read (%s).\n"},
	{kRefusedSameFile, kJobSameFile,
	    "The file is the same file as %s, which cleaning would destroy. The file is unchanged.\n",
	    "%s: the same file as its .tmp or .bak name, which cleaning would destroy; a run leaves"
	    " it alone.\n",
	    "%s: is left as it is: it is the same file as its .tmp or .bak name.\n"},
};

// Every refusal but kRefusedNotHtml, which has a line of its own, has its
// row; kPageTaken is no refusal and has none.
const RefusalTexts& RefusalOf(PageRefusal refusal)
{
	for (const RefusalTexts& texts : kRefusals) {
		if (texts.refusal == refusal)
			return texts;
	}
	return kRefusals[0];
}

const char* TextIn(const RefusalTexts& texts, RefusalForm form)
{
	return form == kCleanForm ? texts.clean : form == kCheckForm ? texts.check : texts.restore;
}

// The detail of the page's refusal, made in shown (kShownNameSize bytes)
// or limit (size bytes) where it is made.
const char* RefusalDetail(const PageAtHand& hand, char* shown, char* limit, std::size_t size)
{
	switch (hand.refusal) {
	case kRefusedPathTooLong:
		std::snprintf(limit, size, "%d %s", static_cast<int>(kPathBufferSize), PathLengthUnit());
		return limit;
	case kRefusedUnopened:
		return DescribeError(hand.error);
	case kRefusedSameFile:
		return Shown(hand.sibling, shown);
	default:
		return "";
	}
}

}  // namespace
