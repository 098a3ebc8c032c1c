// Everything done for one path: the HTML name test, the temporary and backup
// names beside it, the cleaning run, the report on the console, and putting
// the cleaned copy in the file's place.
#ifndef QUELLMARK_FILEJOB_HTML_FILE_JOB_H
#define QUELLMARK_FILEJOB_HTML_FILE_JOB_H

#include <cstddef>
#include <cstdint>

#include "filejob/system_line_ends.h"
#include "filejob/report.h"
#include "platform/files.h"
#include "strip/line_ends.h"

// A path and the names made from it are shorter than the system's limit,
// the terminator included, as the system counts them (see PathLength).
constexpr std::size_t kPathBufferSize = kSystemPathSize;
// The bytes such a path can take (see kSystemPathBytes).
constexpr std::size_t kPathBytesSize = kSystemPathBytes;

// A page not opened (yet).
constexpr OpenedPage kNoPage{.file = kNoFile, .id = {.volume = 0, .index = 0}, .mode = 0, .owner = 0,
    .group = 0, .size = 0, .modified = 0, .links = 0, .changed = 0};

// True when the path ends in ".htm" or ".html", in any case.
bool IsHtmlName(const char* path);

// Puts extension in place of the name's extension: the text from the last
// '.' of the last path component, seen under the lead-byte rule. With no
// such dot the extension is appended. Returns false, leaving name as it
// was, when the result would not fit capacity bytes.
bool MakeSiblingName(char* name, std::size_t capacity, const char* extension);

// True when the path and the .tmp and .bak names made from it fit the
// path buffers, as a job needs them to.
bool JobNamesFit(const char* path);

// True when the file at the path's .tmp or .bak name is the page itself,
// which cleaning would destroy: a job leaves such a page alone.
bool IsPageOwnSibling(const char* path, const OpenedPage& page);

// What became of one path, for the exit status and the run's summary.
enum JobOutcome {
	kJobNotHtml,         // not a .htm or .html name: skipped, no failure
	kJobCleaned,         // tags removed, the cleaned copy in the page's place
	kJobNothingToClean,  // no language tag: the page untouched
	kJobOpenFailed,      // "Could not open file."
	kJobTagUnended,      // "Error -1": a tag to remove does not end in its piece
	                     // (whole tags: a tag, comment or value never ends)
	kJobRunFailed,       // "Error N": reading, writing or memory failed
	kJobPathTooLong,     // the path or a name derived from it does not fit
	kJobNotReplaced,     // cleaned, but the copy could not take the page's place
	kJobBusy,            // another run is cleaning it (or its namesake): untouched
	kJobSpecialFile,     // a pipe, a device or a socket: untouched
	kJobSameFile,        // the page is the file at its .tmp or .bak name: untouched
	kJobTagsLeft,        // cleaned or clean by the line rule, yet language tags remain
	kJobUtf16,           // saved as UTF-16: no scan reads it, the page untouched
	kJobPending,         // cleaned, the copy waiting for its group (see page_group.h)
	// Outcomes of --restore only (see IsRestoreFailure):
	kJobRestored,        // the backup holding its original put back in its place
	kJobNoBackup,        // no backup under any of its backup names
	kJobNotOriginal,     // a backup that, cleaned, does not give the page: untouched
};

// True when the file at name is still the one stamped: the same file, of
// the same size, last written at the same time. An edit saved meanwhile
// would otherwise be undone.
bool HasStamp(const char* name, const FileStamp& stamp);
bool IsSameStamp(const FileStamp& a, const FileStamp& b);

// The stamp of a page as it was opened.
FileStamp StampOf(const OpenedPage& page);

// True for the outcomes in which a page that should be cleaned was not.
bool IsJobFailure(JobOutcome outcome);


// What a job leaves for a later step of the run.
struct JobTrail {
	char backup[kPathBytesSize] = "";  // the page's original: the backup made or kept
	std::int64_t removed = 0;  // the tags removed from the page's copy, for the summary
};

// How a job cleans its page.
struct JobOptions {
	bool wholeTags = false;   // the whole-tag scan in place of the line scan
	// The page's original, a backup this run made or kept: the scan reads
	// it in place of the page, and it stays as it is.
	const char* original = nullptr;
	// With original: the page as it stood when the original was checked;
	// a page saved since is left as it is.
	const FileStamp* checkedPage = nullptr;
	JobTrail* trail = nullptr;  // filled in when given
	LineEnds lineEnds = SystemLineEnds();  // --crlf or --keep-line-ends, else the system's
};

// How a job with outcome went, for the report (see report.h).
JobEnd EndOfJob(JobOutcome outcome);

JobOutcome ProcessHtmlFile(const char* path, const JobOptions& options = JobOptions{});

// ProcessHtmlFile for the page at path that OpenPage has opened already,
// as a caller that must know what a path names learns from the open: the
// job takes the page over and closes it.
JobOutcome ProcessOpenedHtmlFile(const char* path, const OpenedPage& page,
    const JobOptions& options = JobOptions{});

// The page a caller has opened already (opened), taken over, or else the
// page at path opened here, into *page: OpenPage's result, 0 for a page
// taken over.
int TakeOrOpenPage(const char* path, const OpenedPage* opened, OpenedPage* page);

// A check or a restore skips a path that is no HTML name, with the line
// that says so (the name as shown), closing the page opened for it: true
// when it did.
bool SkippedAsNotHtml(const char* path, const char* shown, const OpenedPage* opened);

#endif
