#include "filejob/html_file_job.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "filejob/backup_choice.h"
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
	FileId ours;
	FileId named;
	FileId target;
	if (IdentifyName(names.path, movedName, &pageFile) != 0 || !IsSameFile(pageFile, files.page.id)) {
		Report("%s was changed by another program while it was cleaned. It is left as it"
		       " is now; the cleaned copy of what it held before is %s\n",
		    names.shownPath, names.shownTemporary);
		return false;
	}
	if (IdentifyFile(files.temporary, &ours) != 0 || IdentifyName(names.temporary, &named, &target) != 0 ||
	    !IsSameFile(ours, named)) {
		Report("%s was replaced by another program while it was written. The file is"
		       " unchanged.\n", names.shownTemporary);
		return false;
	}
	return true;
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
// as the backup. The page moves onto the backup name in one step, so an
// old backup goes only once the new one is in place; the copy never
// replaces a file at the page's name, but where a backup that holds the
// page's original stays. Whatever fails, the previous content stays under
// the file's name or a backup name, or a kept backup gives it, and the
// report says where.
bool ReplaceWithCleanedCopy(const JobNames& names, const JobFiles& files, const JobOptions& options)
{
	char other[kPathBytesSize];
	char sibling[kPathBytesSize];
	char shown[kShownSize];
	FileId moved;
	if (!NamesAreOurs(names, files, &moved))
		return false;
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
	int error = RenameReplacing(names.path, backup);
	if (error != 0) {
		ReportKept("rename the file to", Shown(backup, shown), error, names);
		return false;
	}
	RememberBackup(moved);
	error = RenameWithoutReplacing(names.temporary, names.path);
	if (error != 0) {
		if (RenameWithoutReplacing(backup, names.path) == 0) {
			ReportKept("rename the cleaned copy to", names.shownPath, error, names);
			return false;
		}
		Report("Could not rename the cleaned copy to %s (%s). The previous content is %s;"
		       " the cleaned copy is %s\n",
		    names.shownPath, DescribeError(error), Shown(backup, shown), names.shownTemporary);
		return false;
	}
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

// What stands at the temporary or backup name may be the page itself
// (the page a link to it, or a second name of one file): deleting or
// replacing that name would destroy the page.
const char* FindOwnSibling(const JobNames& names, const OpenedPage& page)
{
	for (const char* sibling : {names.temporary, names.backup}) {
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

void DropTemporary(const JobNames& names)
{
	ForgetLiveTemporary();
	int error = RemoveFile(names.temporary);
	if (error != 0 && error != kNoSuchFile)
		Report("Could not delete the temporary file %s (%s).\n", names.shownTemporary, DescribeError(error));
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

JobOutcome FinishCleaned(const JobNames& names, JobFiles* files, std::int64_t removed,
    const JobOptions& options)
{
	ReportRoutine("%lld tags have been removed.\n", static_cast<long long>(removed));
	int error = 0;
	int lost = CopyPageTraits(files->page, files->temporary, &error);
	ReportLostTraits(lost, error);
	// Windows renames no file this program holds open itself.
	CloseFile(files->page.file);
	files->page.file = kNoFile;
	// From here on the copy is whole and kept whatever ends the run.
	ForgetLiveTemporary();
	if (!ReplaceWithCleanedCopy(names, *files, options))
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
	HoldEndingSignals();
	int error = CreateTemporaryFile(names.temporary, &files->temporary);
	if (error == 0)
		RegisterLiveTemporary(names.temporary);
	ReleaseEndingSignals();
	if (error == kFileInUse) {
		Report("%s is being cleaned by another run (it holds %s); the file is unchanged.\n",
		    names.shownPath, names.shownTemporary);
		return kJobBusy;
	}
	if (error == kFileTakenOver) {
		Report("Another run took %s over as this run made it; the file is unchanged.\n",
		    names.shownTemporary);
		return kJobBusy;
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
			ForgetLiveTemporary();
			return kJobTagUnended;
		}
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
	JobFiles files{page, kNoFile, {kNoFile, {}, 0, 0, 0, 0}};
	JobOutcome outcome = CleanOpenPage(names, &files, options);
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
