// One page's job: the report's first line, the page opened before the
// temporary file is made, the scan into that file, and the checks and
// reports that follow; clean_replace.cpp puts the copy in the page's place.
#include "filejob/clean_job.h"
#include "filejob/file_blocks.h"

#include <cerrno>
#include <cstdint>

#include "filejob/backup_choice.h"
#include "filejob/clean_copy.h"
#include "filejob/copy_output.h"
#include "filejob/run_files.h"
#include "filejob/leftover_original.h"
#include "filejob/page_encoding.h"
#include "filejob/page_at_hand.h"
#include "filejob/clean_group.h"
#include "filejob/clean_replace.h"
#include "filejob/report.h"
#include "filejob/scan_and_close.h"
#include "platform/files.h"
#include "strip/block_reader.h"
#include "strip/block_writer.h"
#include "strip/strip_spans.h"

namespace {

JobOutcome ProcessPage(const char* path, const JobOptions& options, const OpenedPage* opened);
JobOutcome RunPageJob(const char* path, const JobOptions& options, const OpenedPage* opened);
int OpenPageOnce(const char* path, const OpenedPage* opened, OpenedPage* page);
void ReportFileLine(const char* path, const OpenedPage& page);
JobOutcome RefusePage(PageAtHand* hand);
JobOutcome CleanFile(PageAtHand* hand, const JobOptions& options);
void ReportOpenFailure(int error);
JobOutcome CleanOpenPage(const JobNames& names, JobFiles* files, const JobOptions& options);
bool MakeTemporary(const JobNames& names, JobFiles* files, JobOutcome* failed);
bool IsStrandedCopy(const JobNames& names);
int CreateLiveTemporary(const JobNames& names, JobFiles* files);
bool OpenOriginal(const JobNames& names, const JobOptions& options, JobFiles* files);
int CopyCleaned(const JobFiles& files, const JobOptions& options, std::int64_t* removed,
    StripStop* stop);
JobOutcome EndFailedScan(const JobNames& names, const JobFiles& files, const StripStop& stop,
    const JobOptions& options, int result);
void ReportStop(const StripStop& stop, const JobOptions& options);
JobOutcome FinishCleaned(const JobNames& names, JobFiles* files, std::int64_t removed,
    const JobOptions& options, const StripStop& stop);

}  // namespace

JobOutcome ProcessHtmlFile(const char* path, const JobOptions& options)
{
	return ProcessPage(path, options, nullptr);
}

JobOutcome ProcessOpenedHtmlFile(const char* path, const OpenedPage& page, const JobOptions& options)
{
	return ProcessPage(path, options, &page);
}

namespace {

// A quiet run shows the report of a page only where something went wrong.
JobOutcome ProcessPage(const char* path, const JobOptions& options, const OpenedPage* opened)
{
	BeginJobReport();
	JobOutcome outcome = RunPageJob(path, options, opened);
	if (outcome != kJobPending)
		EndJobReport(EndOfJob(outcome));
	return outcome;
}

// The page is taken up as it stands once the copies waiting in a group
// have taken their places (see OpenPageOnce); a page refused for its name
// says so without a FILE line.
JobOutcome RunPageJob(const char* path, const JobOptions& options, const OpenedPage* opened)
{
	PageAtHand hand;
	TakePageAtHand(path, opened, OpenPageOnce, &hand);
	if (hand.refusal == kRefusedNotHtml) {
		char shown[kShownNameSize];
		HoldReports();
		RefusePageAtHand(&hand, kCleanForm, Shown(path, shown));
		ReportRoutine("\n\n");
		ReleaseReports();
		return kJobNotHtml;
	}
	ReportFileLine(path, hand.page);
	JobOutcome outcome = hand.refusal == kPageTaken ? CleanFile(&hand, options) : RefusePage(&hand);
	// Its copy waits for its group; the rest of its report comes then.
	if (outcome == kJobPending) {
		SetJobReportAside();
		return outcome;
	}
	ReportRoutine("\n\n");
	ReleaseReports();
	return outcome;
}

// The page as it stands once the copies waiting in a group, which the page
// may be one of, have taken their pages' places.
int OpenPageOnce(const char* path, const OpenedPage* opened, OpenedPage* page)
{
	int error = TakeOrOpenPage(path, opened, page);
	// The files the group holds may be all the process may open.
	if (error == EMFILE && SettlePageGroup())
		error = OpenPage(path, page);
	if (error != 0)
		return error;
	if (!IsInPageGroup(*page)) {
		MakeRoomInPageGroup(*page);
		return 0;
	}
	CloseFile(page->file);
	*page = kNoPage;
	SettlePageGroup();
	return OpenPage(path, page);
}

// A page of one block is done before anyone could read the line, which
// goes out with the rest of its report; a larger page takes a while, and
// the reader sees at once which it is. What follows is held either way.
void ReportFileLine(const char* path, const OpenedPage& page)
{
	char shown[kShownNameSize];
	if (page.file != kNoFile && page.size <= static_cast<std::int64_t>(kDefaultBlockSize))
		HoldReports();
	ReportRoutine("FILE : %s\n", Shown(path, shown));
	HoldReports();
}

// A page that cannot be opened may be one whose cleaning was cut off
// between its renames: the line that says so follows.
JobOutcome RefusePage(PageAtHand* hand)
{
	JobOutcome outcome = RefusePageAtHand(hand, kCleanForm, nullptr);
	if (hand->refusal == kRefusedUnopened)
		ReportCutOffPair(hand->names);
	return outcome;
}

// The page is opened first and the temporary file made only then: a page
// that cannot be cleaned leaves the temporary name as it was.
JobOutcome CleanFile(PageAtHand* hand, const JobOptions& options)
{
	JobFiles files{.page = hand->page, .temporary = kNoFile, .temporaryId = {}, .leftover = kNoLeftover,
	    .original = kNoPage};
	JobOutcome outcome = CleanOpenPage(hand->names, &files, options);
	if (outcome != kJobPending)
		ReportLeftover(hand->names, files);
	CloseJobFiles(&files);
	return outcome;
}

void ReportOpenFailure(int error)
{
	ReportRefusal(kRefusedUnopened, kCleanForm, nullptr, DescribeError(error));
}

JobOutcome CleanOpenPage(const JobNames& names, JobFiles* files, const JobOptions& options)
{
	if (!RescueLeftoverOriginal(names))
		return kJobNotReplaced;
	JobOutcome failed = kJobOpenFailed;
	if (!MakeTemporary(names, files, &failed))
		return failed;
	if (!OpenOriginal(names, options, files))
		return kJobOpenFailed;
	std::int64_t removed = 0;
	StripStop stop = {.line = 0, .cause = kStopNone, .otherSpanForm = false};
	int result = CopyCleaned(*files, options, &removed, &stop);
	if (result != 0)
		return EndFailedScan(names, *files, stop, options, result);
	// From its original, the page takes the copy even when the whole-tag
	// scan removes nothing there: what the line scan made of it goes.
	if (removed > 0 || options.original != nullptr)
		return FinishCleaned(names, files, removed, options, stop);
	// No scan finds a tag in UTF-16 text: only a page that gave none is
	// looked at again, so every other page is read once.
	DropTemporary(names);
	if (IsUtf16Page(files->page.file)) {
		Report("The page is saved as UTF-16 (it begins with a byte-order mark) and was not"
		       " cleaned; saved in the system's code page, it can be.\n");
		return kJobUtf16;
	}
	ReportRoutine("No tag has been removed.\n");
	return CheckTagsLeft(names, stop, options, files->page, kJobNothingToClean);
}

// Makes the temporary file and learns its identity; false, with the
// outcome in failed, where the job ends here.
bool MakeTemporary(const JobNames& names, JobFiles* files, JobOutcome* failed)
{
	*failed = kJobOpenFailed;
	if (IsStrandedCopy(names))
		return false;
	bool ownLeftover = IsKeptCopyOfThisRun(names.temporary);
	int error = CreateLiveTemporary(names, files);
	// A copy waiting in the group may hold the name (index.htm's, for
	// index.html), or the group all the files the process may open: its
	// pages go first, and may leave a copy there.
	if ((error == kFileInUse || error == EMFILE) && SettlePageGroup()) {
		if (IsStrandedCopy(names))
			return false;
		error = CreateLiveTemporary(names, files);
	}
	if (ownLeftover && files->leftover == kLeftoverDeleted)
		files->leftover = kNoLeftover;
	if (files->leftover == kLeftoverStays) {
		Report("The temporary file %s could not be made: what stands at its name could not be"
		       " deleted (%s). The file is unchanged.\n", names.shownTemporary, DescribeError(error));
		return false;
	}
	if (error == kFileInUse) {
		// The run that holds it may be cleaning this page or another page
		// of this name (index.htm and index.html share index.tmp): which
		// one, nothing here can tell.
		Report("%s is unchanged: a page of this name is being cleaned by %s (it holds %s).\n",
		    names.shownPath, kFileInUseHolders, names.shownTemporary);
		*failed = kJobBusy;
		return false;
	}
	if (error == kFileTakenOver) {
		Report("Another run took %s over as this run made it; the file is unchanged.\n",
		    names.shownTemporary);
		*failed = kJobBusy;
		return false;
	}
	if (error == 0 && IdentifyFile(files->temporary, &files->temporaryId) != 0) {
		DropTemporary(names);
		error = EIO;
	}
	if (error != 0) {
		ReportOpenFailure(error);
		return false;
	}
	return true;
}

bool IsStrandedCopy(const JobNames& names)
{
	if (!IsStrandedCopyOfThisRun(names.temporary))
		return false;
	Report("%s is the cleaned copy of a page of this run whose previous content stands at its"
	       " backup name; it stays. The file is unchanged.\n", names.shownTemporary);
	return true;
}

int CreateLiveTemporary(const JobNames& names, JobFiles* files)
{
	HoldEndingSignals();
	int error = CreateTemporaryFile(names.temporary, &files->temporary, &files->leftover);
	if (error == 0)
		RegisterLiveTemporary(names.temporary);
	ReleaseEndingSignals();
	return error;
}

// The page's original, when the job cleans that in place of the page.
bool OpenOriginal(const JobNames& names, const JobOptions& options, JobFiles* files)
{
	if (options.original == nullptr)
		return true;
	const FileStamp* checked = options.checkedPage;
	const OpenedPage& page = files->page;
	if (checked != nullptr && (!IsSameFile(checked->id, page.id) || checked->size != page.size ||
	    checked->modified != page.modified)) {
		ReportChangedMeanwhile(names);
		return false;
	}
	int error = OpenPage(options.original, &files->original);
	if (error == 0)
		return true;
	char shown[kShownNameSize];
	Report("Could not open %s (%s). The file is unchanged.\n", Shown(options.original, shown),
	    DescribeError(error));
	DropTemporary(names);
	return false;
}

// Runs the scan from the page, or its original, into the temporary file.
int CopyCleaned(const JobFiles& files, const JobOptions& options, std::int64_t* removed,
    StripStop* stop)
{
	const OpenedPage& source = files.original.file != kNoFile ? files.original : files.page;
	BlockReader* input = OpenBlockFileReader(source.file, source.size);
	CopyOutput copy = {.file = files.temporary, .written = 0, .started = 0};
	BlockWriter* output = OpenBlockWriter(CopyOutputChannel(&copy), kDefaultBlockSize, true);
	return ScanAndClose(options.wholeTags, options.lineEnds, input, output, removed, stop);
}

// A tag that does not end keeps what was copied before it, to show where;
// any other failure leaves nothing half-written behind.
JobOutcome EndFailedScan(const JobNames& names, const JobFiles& files, const StripStop& stop,
    const JobOptions& options, int result)
{
	Report("Error %d\n", result);
	if (result == kStripTagUnended) {
		ReportStop(stop, options);
		RememberKeptCopy(files.temporaryId);
		ForgetLiveTemporary(names.temporary);
		return kJobTagUnended;
	}
	if (result == kStripOutOfMemory || result == ENOMEM)
		Report("There was not enough memory to clean the page. The file is unchanged.\n");
	DropTemporary(names);
	return kJobRunFailed;
}

// The line after "Error -1" that says why the page could not be cleaned.
void ReportStop(const StripStop& stop, const JobOptions& options)
{
	if (options.wholeTags) {
		Report("The page ends inside a language tag or a quoted value in one that does not end.\n");
		return;
	}
	const char* why = nullptr;
	switch (stop.cause) {
	case kStopTagPastLine:
		why = "the tag to remove goes on in the next line";
		break;
	case kStopTagInLongLine:
		why = "the line is longer than 4,095 bytes and is split inside the tag to remove";
		break;
	case kStopTagAtInputEnd:
		why = "the page ends inside the tag to remove";
		break;
	default:
		return;
	}
	Report("Line %lld: %s.\n", static_cast<long long>(stop.line), why);
}

// The copy joins a group when it may wait for others; else it takes the
// page's place at once.
JobOutcome FinishCleaned(const JobNames& names, JobFiles* files, std::int64_t removed,
    const JobOptions& options, const StripStop& stop)
{
	ReportRoutine("%lld tags have been removed.\n", static_cast<long long>(removed));
	if (options.trail != nullptr)
		options.trail->removed = removed;
	KeepPageTraits(files->page, files->temporary);
	if (JoinPageGroup(names, files, options, stop))
		return kJobPending;
	return PutCopyInPlace(names, files, options, stop, MakeCopyDurable(files));
}

}  // namespace
