#include "filejob/html_file_job.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "filejob/backup_choice.h"
#include "filejob/kept_copies.h"
#include "filejob/report.h"
#include "filejob/run_backups.h"
#include "filejob/tags_left.h"
#include "platform/platform.h"
#include "strip/block_reader.h"
#include "strip/block_writer.h"
#include "strip/strip_spans.h"
#include "strip/strip_tags.h"

namespace {

// Names as the reports show them: room for every byte escaped.
constexpr std::size_t kShownSize = kPathBytesSize * 4 + 4;

struct JobNames {
	char path[kPathBytesSize];
	char temporary[kPathBytesSize];
	char backup[kPathBytesSize];
	// The three as reports show them: the names or escaped copies in shown.
	const char* shownPath;
	const char* shownTemporary;
	const char* shownBackup;
	char shown[3][kShownSize];
};

// The files a job holds open: the page from its open to the end, the
// temporary file (and so its lock) from its creation to the last rename,
// and the page's original when the scan reads that instead.
struct JobFiles {
	OpenedPage page;
	FileHandle temporary;
	FileId temporaryId;
	TemporaryLeftover leftover;  // what stood at the temporary name
	OpenedPage original;
};

bool FitsPathLimit(const char* path)
{
	return PathLength(path) < kPathBufferSize;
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
	names->shownPath = ShownName(names->path, names->shown[0], kShownSize);
	names->shownTemporary = ShownName(names->temporary, names->shown[1], kShownSize);
	names->shownBackup = ShownName(names->backup, names->shown[2], kShownSize);
	return true;
}

const char* Shown(const char* name, char* buffer)
{
	return ShownName(name, buffer, kShownSize);
}

// ---- Putting the cleaned copy in the page's place ------------------------

void ReportKept(const char* what, const char* name, int error, const JobNames& names)
{
	Report("Could not %s %s (%s). The file is unchanged; the cleaned copy is %s\n", what, name,
	    DescribeError(error), names.shownTemporary);
}

// True when the names still are the files this job read and wrote: a page
// saved anew meanwhile, or a temporary name taken over, is not moved.
bool NamesAreOurs(const JobNames& names, const JobFiles& files, FileId* movedName)
{
	FileId pageFile;
	FileId named;
	FileId target;
	if (IdentifyName(names.path, movedName, &pageFile) != 0 || !IsSameFile(pageFile, files.page.id)) {
		Report("%s was changed by another program while it was cleaned. It is left as it"
		       " is now; the cleaned copy of what it held before is %s\n",
		    names.shownPath, names.shownTemporary);
		return false;
	}
	if (IdentifyName(names.temporary, &named, &target) != 0 || !IsSameFile(files.temporaryId, named)) {
		Report("%s was replaced by another program while it was written. The file is"
		       " unchanged.\n", names.shownTemporary);
		return false;
	}
	return true;
}

void DropTemporary(const JobNames& names)
{
	ForgetLiveTemporary();
	int error = RemoveFile(names.temporary);
	if (error != 0 && error != kNoSuchFile)
		Report("Could not delete the temporary file %s (%s).\n", names.shownTemporary, DescribeError(error));
}

// True when the file at name is still the page as it was opened: the same
// file, of the same size, last written at the same time. An edit saved
// while the page was cleaned would otherwise be undone.
bool IsPageAsOpened(const char* name, const OpenedPage& page)
{
	FileStamp now;
	return StampFile(name, &now) == 0 && IsSameFile(now.id, page.id) && now.size == page.size &&
	    now.modified == page.modified;
}

void ReportChangedMeanwhile(const JobNames& names)
{
	Report("%s was changed while it was cleaned. It is left as it is now; the cleaned copy"
	       " of what it held before is dropped.\n", names.shownPath);
	DropTemporary(names);
}

// Where the names cannot be swapped: the page moves onto the backup name
// (the old backup goes in that step), then the copy onto the page's name.
// When the second step fails, the page goes back to its name; the old
// backup is gone by then, and the report says so.
bool MoveInCleanedCopy(const JobNames& names, const char* backup)
{
	char shown[kShownSize];
	int error = RenameReplacing(names.path, backup);
	if (error != 0) {
		ReportKept("rename the file to", Shown(backup, shown), error, names);
		return false;
	}
	error = RenameWithoutReplacing(names.temporary, names.path);
	if (error == 0)
		return true;
	if (RenameWithoutReplacing(backup, names.path) == 0) {
		ReportKept("rename the cleaned copy to", names.shownPath, error, names);
		Report("The old backup %s is gone: the file replaced it and was then moved back.\n",
		    Shown(backup, shown));
		return false;
	}
	Report("Could not rename the cleaned copy to %s (%s). The previous content is %s;"
	       " the cleaned copy is %s\n",
	    names.shownPath, DescribeError(error), Shown(backup, shown), names.shownTemporary);
	return false;
}

// The copy and the page swap names in one step, then the page moves onto
// the backup name, replacing the old backup in one step: at every moment
// a whole page stands at the page's name. The page is checked once more
// where it now stands; a failure swaps the two back, so that the page and
// the old backup are as they were.
bool SwapInCleanedCopy(const JobNames& names, const OpenedPage& page, const char* backup, bool canSwap)
{
	char shown[kShownSize];
	int error = canSwap ? ExchangeNames(names.temporary, names.path) : kCannotExchange;
	if (error == kCannotExchange)
		return MoveInCleanedCopy(names, backup);
	if (error != 0) {
		ReportKept("rename the cleaned copy to", names.shownPath, error, names);
		return false;
	}
	bool unchanged = IsPageAsOpened(names.temporary, page);
	if (unchanged) {
		error = RenameReplacing(names.temporary, backup);
		if (error == 0)
			return true;
	}
	int back = ExchangeNames(names.temporary, names.path);
	if (back == 0 && !unchanged)
		ReportChangedMeanwhile(names);
	else if (back == 0)
		ReportKept("rename the file to", Shown(backup, shown), error, names);
	else if (!unchanged)
		Report("%s was changed while it was cleaned, and could not be given its name back (%s)."
		       " The cleaned copy is %s; the file as it is now is %s\n", names.shownPath,
		    DescribeError(back), names.shownPath, names.shownTemporary);
	else
		Report("Could not rename the previous content to %s (%s). The cleaned copy is %s;"
		       " the previous content is %s\n", Shown(backup, shown), DescribeError(error),
		    names.shownPath, names.shownTemporary);
	return false;
}

void ReportNoBackupName(const JobNames& names, const BackupChoice& choice)
{
	if (choice.sibling != nullptr) {
		char shown[kShownSize];
		Report("%s holds %s as it was before an earlier cleaning, and no other backup name is"
		       " free. The file is unchanged; the cleaned copy is %s\n",
		    names.shownBackup, Shown(choice.sibling, shown), names.shownTemporary);
		return;
	}
	Report("%s holds the backup of another page made in this run, and no other backup"
	       " name is free. The file is unchanged; the cleaned copy is %s\n",
	    names.shownBackup, names.shownTemporary);
}

// The backup at name is the page's original, which cleaned again gives
// what the page holds now: it stays, and the cleaned copy replaces the
// page in one step. It is then a backup of this run, which no later page
// of the run replaces.
bool ReplaceKeepingOriginal(const JobNames& names, const char* original, const JobOptions& options)
{
	char shown[kShownSize];
	FileId named;
	FileId target;
	if (IdentifyName(original, &named, &target) == 0)
		RememberBackup(named);
	int error = RenameReplacing(names.temporary, names.path);
	if (error != 0) {
		ReportKept("rename the cleaned copy to", names.shownPath, error, names);
		return false;
	}
	if (options.trail != nullptr)
		std::strcpy(options.trail->backup, original);
	if (options.original == nullptr)
		Report("%s is kept: it holds the page as it was before an earlier cleaning.\n",
		    Shown(original, shown));
	return true;
}

// Puts the cleaned copy in the file's place, keeping the previous content
// as the backup, or a backup that holds the page's original. Whatever
// fails, the previous content stays under the file's name or a backup
// name, or a kept backup gives it, and the report says where. The ending
// signals wait until both steps are done.
bool ReplaceWithCleanedCopy(const JobNames& names, const JobFiles& files, const JobOptions& options,
    bool canSwap)
{
	char other[kPathBytesSize];
	char sibling[kPathBytesSize];
	char shown[kShownSize];
	FileId moved;
	if (!NamesAreOurs(names, files, &moved))
		return false;
	if (!IsPageAsOpened(names.path, files.page)) {
		ReportChangedMeanwhile(names);
		return false;
	}
	BackupChoice choice{kBackupKeep, options.original, false, nullptr};
	if (options.original == nullptr)
		choice = ChooseBackup(names.path, names.backup, other, sibling);
	if (choice.action == kBackupKeep)
		return ReplaceKeepingOriginal(names, choice.name, options);
	const char* backup = choice.name;
	if (choice.action == kBackupNoName) {
		ReportNoBackupName(names, choice);
		return false;
	}
	HoldEndingSignals();
	bool replaced = SwapInCleanedCopy(names, files.page, backup, canSwap);
	ReleaseEndingSignals();
	if (!replaced)
		return false;
	RememberBackup(moved);
	if (options.trail != nullptr)
		std::strcpy(options.trail->backup, backup);
	if (backup == other && choice.sibling != nullptr) {
		char shownSibling[kShownSize];
		Report("%s is kept: it holds %s as it was before an earlier cleaning; the previous"
		       " content of this page is %s\n",
		    names.shownBackup, Shown(choice.sibling, shownSibling), Shown(backup, shown));
	} else if (backup == other) {
		Report("%s holds the backup of another page made in this run; the previous content"
		       " of this page is %s\n", names.shownBackup, Shown(backup, shown));
	}
	return true;
}

// ---- The job --------------------------------------------------------------

void ReportLostTraits(int lost, int error)
{
	static const struct {
		int trait;
		const char* name;
	} kTraits[] = {
		{kTraitPermissions, "permissions"}, {kTraitOwner, "owner"}, {kTraitGroup, "group"},
		{kTraitAccessList, "access control list"}, {kTraitAttributes, "extended attributes"},
	};
	for (const auto& t : kTraits) {
		if ((lost & t.trait) != 0)
			Report("The cleaned copy could not keep the file's %s (%s).\n", t.name, DescribeError(error));
	}
}

// What stands at the temporary or a backup name may be the page itself
// (the page a link to it, or a second name of one file): deleting or
// replacing that name would destroy the page. The backup name a job may
// use in place of its own (the page's name with ".bak" added) is checked
// alike.
const char* FindOwnSibling(const JobNames& names, const OpenedPage& page)
{
	static char fallback[kPathBytesSize];
	std::size_t length = std::strlen(names.path);
	const char* other = nullptr;
	if (length + 5 <= kPathBytesSize) {
		std::memcpy(fallback, names.path, length);
		std::memcpy(fallback + length, ".bak", 5);
		other = fallback;
	}
	for (const char* sibling : {names.temporary, names.backup, other}) {
		if (sibling == nullptr)
			continue;
		FileId named;
		FileId target;
		if (IdentifyName(sibling, &named, &target) == 0 && IsSameFile(named, page.id))
			return sibling;
	}
	return nullptr;
}

bool IsOwnSibling(const JobNames& names, const OpenedPage& page)
{
	const char* sibling = FindOwnSibling(names, page);
	if (sibling == nullptr)
		return false;
	char shown[kShownSize];
	Report("The file is the same file as %s, which cleaning would destroy. The file"
	       " is unchanged.\n", Shown(sibling, shown));
	return true;
}

// The system's own words follow, so that the user can tell a missing page
// from one that is not theirs to read.
void ReportOpenFailure(int error)
{
	Report("Could not open file.\n");
	Report("%s.\n", DescribeError(error));
}

// Runs the stripper from the page into the temporary file. Returns its
// result, a close failure (the last bytes reach the disk only at close)
// included: a cut-short copy must never be used.
int CopyCleaned(const JobFiles& files, const JobOptions& options, std::int64_t* removed,
    StripStop* stop)
{
	const OpenedPage& source = files.original.file != kNoFile ? files.original : files.page;
	BlockReader* input = OpenBlockFileReader(source.file, source.size);
	BlockWriter* output = OpenBlockFileWriter(files.temporary);
	int result = ENOMEM;
	if (input != nullptr && output != nullptr)
		result = options.wholeTags ? StripTags(input, output, options.lineEnds, removed) :
		                             StripSpans(input, output, options.lineEnds, removed, stop);
	if (input != nullptr)
		CloseBlockReader(input);
	if (output != nullptr) {
		int closed = CloseBlockWriter(output);
		if (result == 0)
			result = closed;
	}
	return result;
}

// A crash must never leave the page's name to a copy whose bytes are not
// on the disk yet (after a crash such a page comes back empty): the copy is
// synced, and its close checked, before it takes the page's place. The
// file stays held until the renames are done.
bool MakeCopyDurable(const JobNames& names, JobFiles* files)
{
	int error = SyncFile(files->temporary);
	if (error == 0)
		error = CloseKeepingHold(&files->temporary);
	if (error == 0)
		return true;
	Report("Could not write the cleaned copy to the disk (%s). The file is unchanged.\n",
	    DescribeError(error));
	DropTemporary(names);
	return false;
}

JobOutcome FinishCleaned(const JobNames& names, JobFiles* files, std::int64_t removed,
    const JobOptions& options)
{
	ReportRoutine("%lld tags have been removed.\n", static_cast<long long>(removed));
	int error = 0;
	int lost = CopyPageTraits(files->page, files->temporary, &error);
	ReportLostTraits(lost, error);
	if (!MakeCopyDurable(names, files))
		return kJobNotReplaced;
	// A page that cannot be held while it stands at the temporary name is
	// not put there: the copy takes its place by two renames instead.
	bool canSwap = HoldPageForRenames(&files->page.file) == 0;
	// From here on the copy is whole and kept whatever ends the run.
	ForgetLiveTemporary();
	if (!ReplaceWithCleanedCopy(names, *files, options, canSwap))
		return kJobNotReplaced;
	// The copy is a new file: a second name of the page still leads to
	// the previous content.
	if (files->page.links > 1)
		Report("The file has other names (hard links); they still show its previous content.\n");
	return kJobCleaned;
}

// After the line scan: a page that may hold language spans of other forms
// is counted with the whole-tag scan as it now stands, and one line says
// how many remain.
JobOutcome CheckTagsLeft(const JobNames& names, const StripStop& stop, const JobOptions& options,
    JobOutcome outcome)
{
	if (options.wholeTags || !stop.otherSpanForm)
		return outcome;
	std::int64_t left = 0;
	if (CountTagsLeft(names.path, &left) != 0 || left == 0)
		return outcome;
	Report("%lld more language tags remain: their tags go on over line ends or have other"
	       " attributes first.\n", static_cast<long long>(left));
	return kJobTagsLeft;
}

// The line after "Error -1" that says why the page could not be cleaned.
void ReportStop(const StripStop& stop, const JobOptions& options)
{
	if (options.wholeTags) {
		Report("The page ends inside a tag, a comment or a quoted value that does not end.\n");
		return;
	}
	const char* why = nullptr;
	bool wholeTagsClean = true;
	switch (stop.cause) {
	case kStopTagPastLine:
		why = "the tag to remove goes on in the next line";
		break;
	case kStopTagInLongLine:
		why = "the line is longer than 4,095 bytes and is split inside the tag to remove";
		break;
	case kStopTagAtInputEnd:
		why = "the page ends inside the tag to remove";
		wholeTagsClean = false;
		break;
	default:
		return;
	}
	const char* remedy = options.suggestAll && wholeTagsClean ? "; --all cleans such a page" : "";
	Report("Line %lld: %s%s.\n", static_cast<long long>(stop.line), why, remedy);
}

JobOutcome CleanOpenPage(const JobNames& names, JobFiles* files, const JobOptions& options)
{
	if (IsOwnSibling(names, files->page))
		return kJobSameFile;
	bool ownLeftover = IsKeptCopyOfThisRun(names.temporary);
	HoldEndingSignals();
	int error = CreateTemporaryFile(names.temporary, &files->temporary, &files->leftover);
	if (error == 0)
		RegisterLiveTemporary(names.temporary);
	ReleaseEndingSignals();
	if (ownLeftover && files->leftover == kLeftoverDeleted)
		files->leftover = kNoLeftover;
	if (files->leftover == kLeftoverStays) {
		Report("The temporary file %s could not be made: what stands at its name could not be"
		       " deleted (%s). The file is unchanged.\n", names.shownTemporary, DescribeError(error));
		return kJobOpenFailed;
	}
	if (error == kFileInUse) {
		// The run that holds it may be cleaning this page or another page
		// of this name (index.htm and index.html share index.tmp): which
		// one, nothing here can tell.
		Report("%s is unchanged: a page of this name is being cleaned by another run (it holds"
		       " %s).\n", names.shownPath, names.shownTemporary);
		return kJobBusy;
	}
	if (error == kFileTakenOver) {
		Report("Another run took %s over as this run made it; the file is unchanged.\n",
		    names.shownTemporary);
		return kJobBusy;
	}
	if (error == 0 && IdentifyFile(files->temporary, &files->temporaryId) != 0) {
		DropTemporary(names);
		error = EIO;
	}
	if (error != 0) {
		ReportOpenFailure(error);
		return kJobOpenFailed;
	}
	if (options.original != nullptr) {
		error = OpenPage(options.original, &files->original);
		if (error != 0) {
			char shown[kShownSize];
			Report("Could not open %s (%s). The file is unchanged.\n", Shown(options.original, shown),
			    DescribeError(error));
			DropTemporary(names);
			return kJobOpenFailed;
		}
	}
	std::int64_t removed = 0;
	StripStop stop = {0, kStopNone, false};
	int result = CopyCleaned(*files, options, &removed, &stop);
	if (result != 0) {
		Report("Error %d\n", result);
		// A tag that does not end keeps what was copied before it, to show
		// where; any other failure leaves nothing half-written behind.
		if (result == kStripTagUnended) {
			ReportStop(stop, options);
			RememberKeptCopy(files->temporaryId);
			ForgetLiveTemporary();
			return kJobTagUnended;
		}
		if (result == kStripOutOfMemory || result == ENOMEM)
			Report("There was not enough memory to clean the page. The file is unchanged.\n");
		DropTemporary(names);
		return kJobRunFailed;
	}
	// From its original, the page takes the copy even when the whole-tag
	// scan removes nothing there: what the line scan made of it goes.
	if (removed > 0 || options.original != nullptr) {
		JobOutcome outcome = FinishCleaned(names, files, removed, options);
		if (outcome != kJobCleaned)
			return outcome;
		// The copy is the page now. Its handle goes before the count opens
		// the page: Windows opens a file held for writing for no one else.
		if (files->temporary != kNoFile)
			CloseFile(files->temporary);
		files->temporary = kNoFile;
		return CheckTagsLeft(names, stop, options, outcome);
	}
	ReportRoutine("No tag has been removed.\n");
	DropTemporary(names);
	return CheckTagsLeft(names, stop, options, kJobNothingToClean);
}

// The page is opened first and the temporary file made only then: a page
// that cannot be cleaned leaves the temporary name as it was. page is what
// opening it gave, with openError.
JobOutcome CleanFile(const JobNames& names, const JobOptions& options, const OpenedPage& page,
    int openError)
{
	if (openError == kNotRegularFile) {
		Report("The file is not a regular file (a pipe, a device or a socket). It is"
		       " unchanged.\n");
		return kJobSpecialFile;
	}
	if (openError != 0) {
		ReportOpenFailure(openError);
		return kJobOpenFailed;
	}
	JobFiles files{.page = page, .temporary = kNoFile, .temporaryId = {}, .leftover = kNoLeftover,
	    .original = {.file = kNoFile}};
	JobOutcome outcome = CleanOpenPage(names, &files, options);
	// It may have been a file of the user's own.
	if (files.leftover == kLeftoverDeleted)
		Report("The file that stood at %s was deleted to make the temporary file.\n",
		    names.shownTemporary);
	if (files.original.file != kNoFile)
		CloseFile(files.original.file);
	if (files.temporary != kNoFile)
		CloseFile(files.temporary);
	if (files.page.file != kNoFile)
		CloseFile(files.page.file);
	return outcome;
}

JobOutcome RunPageJob(const char* path, const JobOptions& options, const OpenedPage* opened)
{
	char shown[kShownSize];
	if (!IsHtmlName(path)) {
		HoldReports();
		ReportRoutine("%s is not a HTML file. Skipping.\n", Shown(path, shown));
		ReportRoutine("\n\n");
		ReleaseReports();
		return kJobNotHtml;
	}
	JobNames names;
	bool fits = DeriveNames(path, &names);
	OpenedPage page{kNoFile, {}, 0, 0, 0, 0, 0};
	int openError = 0;
	if (opened != nullptr)
		page = *opened;
	else if (fits)
		openError = OpenPage(names.path, &page);
	// A page of one block is done before anyone could read the line, which
	// goes out with the rest of its report; a larger page takes a while,
	// and the reader sees at once which it is.
	if (page.file != kNoFile && page.size <= static_cast<std::int64_t>(kDefaultBlockSize))
		HoldReports();
	ReportRoutine("FILE : %s\n", Shown(path, shown));
	HoldReports();
	JobOutcome outcome = kJobPathTooLong;
	if (fits) {
		outcome = CleanFile(names, options, page, openError);
	} else {
		if (page.file != kNoFile)
			CloseFile(page.file);
		Report("The path is too long: it and its .tmp and .bak names must be shorter"
		       " than %d %s. The file is unchanged.\n", static_cast<int>(kPathBufferSize),
		    PathLengthUnit());
	}
	ReportRoutine("\n\n");
	ReleaseReports();
	return outcome;
}

// A quiet run shows the report of a page only where something went wrong.
JobOutcome ProcessPage(const char* path, const JobOptions& options, const OpenedPage* opened)
{
	BeginJobReport();
	JobOutcome outcome = RunPageJob(path, options, opened);
	EndJobReport(IsJobFailure(outcome));
	return outcome;
}

}  // namespace

bool JobNamesFit(const char* path)
{
	JobNames names;
	return DeriveNames(path, &names);
}

bool IsPageOwnSibling(const char* path, const OpenedPage& page)
{
	JobNames names;
	return DeriveNames(path, &names) && FindOwnSibling(names, page) != nullptr;
}

bool IsJobFailure(JobOutcome outcome)
{
	return outcome != kJobNotHtml && outcome != kJobCleaned && outcome != kJobNothingToClean;
}

JobOutcome ProcessHtmlFile(const char* path, const JobOptions& options)
{
	return ProcessPage(path, options, nullptr);
}

JobOutcome ProcessOpenedHtmlFile(const char* path, const OpenedPage& page, const JobOptions& options)
{
	return ProcessPage(path, options, &page);
}
