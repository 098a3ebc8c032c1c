// A page at hand: the path one verb (clean, check, restore) takes up,
// every name made from it, the page opened, or the one reason it is
// refused. Each verb reports a refusal in its own form, from one table.
#ifndef QUELLMARK_FILEJOB_PAGE_AT_HAND_H
#define QUELLMARK_FILEJOB_PAGE_AT_HAND_H

#include <cstddef>

#include "filejob/job_outcome.h"
#include "filejob/report.h"
#include "platform/files.h"

// ---- Names ------------------------------------------------------------------

// A path and the names made from it are shorter than the system's limit,
// the terminator included, as the system counts them (see PathLength).
constexpr std::size_t kPathBufferSize = kSystemPathSize;
// The bytes such a path can take (see kSystemPathBytes).
constexpr std::size_t kPathBytesSize = kSystemPathBytes;

// True when the path ends in ".htm" or ".html", in any case.
bool IsHtmlName(const char* path);

// True when the path, with added units more (a name made from it by
// appending), is within the system's limit: the one rule for every path.
bool FitsPathLimit(const char* path, std::size_t added = 0);

// Puts extension in place of the name's extension: the text from the last
// '.' of the last path component, seen under the lead-byte rule. With no
// such dot the extension is appended. Returns false, leaving name as it
// was, when the result would not fit capacity bytes.
bool MakeSiblingName(char* name, std::size_t capacity, const char* extension);

// The backup name a page takes where its own holds another page's
// original: the page's name with ".bak" added, into name, a path buffer.
// False, name untouched, when it does not fit the buffer or the system's
// limit.
bool AddBackupExtension(const char* page, char* name);

// True when backup is the page's .bak name, made as DeriveNames makes it
// (the path limit aside: backup is a name that stands).
bool IsBackupNameOf(const char* backup, const char* page);

// The names of a page: its own, its .tmp and .bak names, its name with
// ".bak" added (added, null where that does not fit), and the first three
// as reports show them: the names or escaped copies in shown.
struct JobNames {
	char path[kPathBytesSize];
	char temporary[kPathBytesSize];
	char backup[kPathBytesSize];
	char addedBackup[kPathBytesSize];
	const char* added;
	const char* shownPath;
	const char* shownTemporary;
	const char* shownBackup;
	char shown[3][kShownNameSize];
};

// The page's names beside path: false when its own, its .tmp or its .bak
// name does not fit the path buffers.
bool DeriveNames(const char* path, JobNames* names);

// name as a job's report shows it, in buffer of kShownNameSize bytes.
const char* Shown(const char* name, char* buffer);

// ---- Stamps -----------------------------------------------------------------

// A page not opened (yet).
constexpr OpenedPage kNoPage{.file = kNoFile, .id = {.volume = 0, .index = 0}, .mode = 0, .owner = 0,
    .group = 0, .size = 0, .modified = 0, .links = 0, .changed = 0};

// The stamp of a page as it was opened.
FileStamp StampOf(const OpenedPage& page);

// True when the file at name is still the one stamped: the same file, of
// the same size, last written at the same time. An edit saved meanwhile
// would otherwise be undone.
bool HasStamp(const char* name, const FileStamp& stamp);

// ---- The page at hand -------------------------------------------------------

// Why a page is left alone before anything is done to it.
enum PageRefusal {
	kPageTaken,          // none: the page is open, its names derived
	kRefusedNotHtml,     // no .htm or .html name
	kRefusedPathTooLong, // the path or its .tmp or .bak name does not fit
	kRefusedNotRegular,  // a pipe, a device or a socket
	kRefusedUnopened,    // the open failed with error
	kRefusedSameFile,    // the page is the file at sibling, a name of its own
};

struct PageAtHand {
	const char* path;
	JobNames names;     // when the path fits
	OpenedPage page;    // open from the take to the verb's end or the refusal
	PageRefusal refusal;
	int error;          // kRefusedUnopened: why
	const char* sibling;  // kRefusedSameFile: the name that is the page
};

// How a verb opens its page: OpenPage's result, 0 for a page taken over.
using PageOpener = int (*)(const char* path, const OpenedPage* opened, OpenedPage* page);

// The page a caller has opened already (opened), taken over, or else the
// page at path opened here: the plain PageOpener.
int TakeOrOpenPage(const char* path, const OpenedPage* opened, OpenedPage* page);

// Takes up the page at path: its name is tested, its names derived, the
// page opened with open (opened, when not null, the page its caller has
// opened: taken over, closed on a refusal), and checked not to stand at
// its .tmp or .bak name. A page too long to name is opened only when its
// caller has opened it already.
void TakePageAtHand(const char* path, const OpenedPage* opened, PageOpener open, PageAtHand* hand);

// The forms a refusal is reported in: a job's lines below its FILE line,
// and a listing's one line a page, which begins with the page's name.
enum RefusalForm { kCleanForm, kCheckForm, kRestoreForm };

// The line of a page skipped as no HTML name, shown as the form shows it.
void ReportNotHtml(const char* shown);

// Reports the refusal of the page at hand in form, its name as the form
// shows it in shown, and closes what the page holds open: the outcome.
JobOutcome RefusePageAtHand(PageAtHand* hand, RefusalForm form, const char* shown);

// A refusal's text in form, for the page shown (a listing's) with detail:
// also for the same failure met later on, as an open that fails.
void ReportRefusal(PageRefusal refusal, RefusalForm form, const char* shown, const char* detail);

#endif
