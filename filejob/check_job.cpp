// The scans a real run takes: the line scan; where it ends in "Error -1",
// or its copy still holds language tags that the whole-tag scan removes,
// the whole-tag scan of the page as it is (which is what that run leaves);
// with --all the whole-tag scan alone. A check counts the copy of a page
// larger than a block as it is written, so its memory does not grow with
// the page; only a tag too long for the whole-tag scan's hold, which it
// must read again, makes it hold that copy. A diff holds the copy it
// shows, and the page.
#include "filejob/check_job.h"
#include "filejob/file_blocks.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "diff/unified_diff.h"
#include "filejob/page_at_hand.h"
#include "filejob/page_encoding.h"
#include "filejob/report.h"
#include "filejob/scan_and_close.h"
#include "filejob/scan_pipe.h"
#include "filejob/scan_plan.h"
#include "filejob/scan_sinks.h"
#include "platform/output.h"
#include "strip/block_reader.h"
#include "strip/block_writer.h"
#include "strip/strip_spans.h"

namespace {

enum ScanKind { kLineScan, kWholeTagScan };

struct ScanResult {
	int result;
	std::int64_t removed;
};

// Where a scan reads the page: the open file, or the page held for a diff,
// which shows the very bytes that were scanned.
struct PageSource {
	const OpenedPage* page;
	HeldText* held;  // null: the file
};

// What the run would leave, and why the whole-tag scan made it.
struct Preview {
	ScanResult scan;
	HeldText copy;
	bool lineScanUnended = false;  // the line scan ended in "Error -1"
	std::int64_t lineScanLeft = 0;  // tags the line scan's copy still holds
};

// The line scan as a scan pipe runs it, on a thread of its own.
struct PipedLineScan {
	const OpenedPage* page;
	LineEnds lineEnds;
	std::int64_t removed;
};

// A diff comes in pieces of a line or less: they go out a block at a time.
struct DiffOutput {
	char block[64 * 1024];
	std::size_t used = 0;
};

JobOutcome PreviewPageAtHand(PageAtHand* hand, const char* shown, PreviewRun* run);
bool WouldBeCleanedBefore(const FileId& page, const PreviewRun& run);
JobOutcome PreviewOpenPage(const char* path, const char* shown, const OpenedPage& page,
    PreviewRun* run);
int ReadWholePage(const OpenedPage& page, std::string* bytes);
void PreviewScans(const PageSource& source, const PreviewRun& run, Preview* preview);
bool CountLineScanPiped(const OpenedPage& page, LineEnds lineEnds, Preview* preview);
int ScanLinesIntoPipe(void* context, BlockWriter* output);
void CountLineScanHeld(const PageSource& source, LineEnds lineEnds, Preview* preview);
ScanResult ScanPage(ScanKind kind, LineEnds lineEnds, const PageSource& source, ByteChannel output);
ScanResult Scan(ScanKind kind, LineEnds lineEnds, BlockReader* input, ByteChannel output);
std::int64_t TagsLeftIn(HeldText* copy);
JobOutcome CleanOrUtf16(const char* shown, const OpenedPage& page);
JobOutcome ReportChange(const char* path, const char* shown, const HeldText* original,
    const Preview& preview, PreviewRun* run);
void WriteDiffBytes(void* context, const char* bytes, std::size_t size);
void FlushDiff(DiffOutput* out);

}  // namespace

// Each line is one page's, for a script to read, wherever it goes: a name
// with a line end must not make a line of its own (nor a diff's).
JobOutcome PreviewHtmlFile(const char* path, const OpenedPage* opened, PreviewRun* run)
{
	char shown[kShownNameSize];
	const char* name = ShownName(path, shown, sizeof shown, kEscapeAlways);
	PageAtHand hand;
	TakePageAtHand(path, opened, TakeOrOpenPage, &hand);
	return PreviewPageAtHand(&hand, name, run);
}

namespace {

// A page found to change earlier in the run is clean by now, even where
// it is reached under a name that is one of its own.
JobOutcome PreviewPageAtHand(PageAtHand* hand, const char* shown, PreviewRun* run)
{
	bool open = hand->refusal == kPageTaken || hand->refusal == kRefusedSameFile;
	if (open && WouldBeCleanedBefore(hand->page.id, *run)) {
		CloseFile(hand->page.file);
		return kJobNothingToClean;
	}
	if (hand->refusal != kPageTaken)
		return RefusePageAtHand(hand, kCheckForm, shown);
	JobOutcome outcome = PreviewOpenPage(hand->path, shown, hand->page, run);
	if (outcome == kJobCleaned)
		run->changed.push_back(hand->page.id);
	CloseFile(hand->page.file);
	return outcome;
}

bool WouldBeCleanedBefore(const FileId& page, const PreviewRun& run)
{
	for (const FileId& changed : run.changed) {
		if (IsSameFile(changed, page))
			return true;
	}
	return false;
}

JobOutcome PreviewOpenPage(const char* path, const char* shown, const OpenedPage& page,
    PreviewRun* run)
{
	HeldText original;
	PageSource source{.page = &page, .held = nullptr};
	if (run->diff) {
		int error = ReadWholePage(page, &original.bytes);
		if (error != 0) {
			ReportRefusal(kRefusedUnopened, kCheckForm, shown, DescribeError(error));
			return kJobRunFailed;
		}
		source.held = &original;
	}
	Preview preview;
	PreviewScans(source, *run, &preview);
	int result = preview.scan.result;
	if (result == kStripTagUnended) {
		Report("%s: Error -1: a language tag or a quoted value in one does not end; the page would"
		       " stay as it is.\n", shown);
		return kJobTagUnended;
	}
	if (result != 0) {
		Report("%s: Error %d (%s)\n", shown, result,
		    result > 0 ? DescribeError(result) : "out of memory");
		return kJobRunFailed;
	}
	if (preview.scan.removed == 0)
		return CleanOrUtf16(shown, page);
	return ReportChange(path, shown, source.held, preview, run);
}

// 0, or the error that stopped the read.
int ReadWholePage(const OpenedPage& page, std::string* bytes)
{
	int error = SeekFile(page.file, 0);
	if (error != 0)
		return error;
	char block[64 * 1024];
	for (;;) {
		long got = ReadFileBytes(page.file, block, sizeof block, &error);
		if (got < 0)
			return error;
		if (got == 0)
			return 0;
		bytes->append(block, static_cast<std::size_t>(got));
	}
}

void PreviewScans(const PageSource& source, const PreviewRun& run, Preview* preview)
{
	if (!run.wholeTags) {
		// A small page's copy costs less to hold than a thread to start.
		bool held = source.held != nullptr || source.page->size <= static_cast<std::int64_t>(kDefaultBlockSize);
		if (held || !CountLineScanPiped(*source.page, run.lineEnds, preview))
			CountLineScanHeld(source, run.lineEnds, preview);
		preview->lineScanUnended = preview->scan.result == kStripTagUnended;
		if (!NeedsWholeTagScan(preview->scan.result, preview->lineScanLeft))
			return;
	}
	// Only a diff shows the copy: a check counts it away.
	preview->copy = HeldText{};
	ByteChannel output = run.diff ? HeldChannel(&preview->copy) : DiscardChannel();
	preview->scan = ScanPage(kWholeTagScan, run.lineEnds, source, output);
}

// False when the count needs the copy held after all.
bool CountLineScanPiped(const OpenedPage& page, LineEnds lineEnds, Preview* preview)
{
	PipedLineScan work{.page = &page, .lineEnds = lineEnds, .removed = 0};
	ScanPipe* pipe = OpenScanPipe(ScanLinesIntoPipe, &work);
	if (pipe == nullptr)
		return false;
	ScanResult rest = Scan(kWholeTagScan, kKeepLineEnds, OpenBlockReader(ScanPipeReader(pipe), kDefaultBlockSize),
	    DiscardChannel());
	int result = CloseScanPipe(pipe);
	if (result == 0 && rest.result == ESPIPE)
		return false;
	preview->scan = ScanResult{.result = result, .removed = work.removed};
	preview->lineScanLeft = result == 0 && rest.result == 0 ? rest.removed : 0;
	return true;
}

int ScanLinesIntoPipe(void* context, BlockWriter* output)
{
	auto* work = static_cast<PipedLineScan*>(context);
	int error = SeekFile(work->page->file, 0);
	if (error != 0)
		return error;
	BlockReader* input = OpenBlockFileReader(work->page->file, work->page->size);
	if (input == nullptr)
		return ENOMEM;
	int result = StripSpans(input, output, work->lineEnds, &work->removed);
	int closed = CloseBlockReader(input);
	return result != 0 ? result : closed;
}

void CountLineScanHeld(const PageSource& source, LineEnds lineEnds, Preview* preview)
{
	preview->scan = ScanPage(kLineScan, lineEnds, source, HeldChannel(&preview->copy));
	if (preview->scan.result == 0)
		preview->lineScanLeft = TagsLeftIn(&preview->copy);
}

ScanResult ScanPage(ScanKind kind, LineEnds lineEnds, const PageSource& source, ByteChannel output)
{
	if (source.held != nullptr) {
		source.held->at = 0;
		std::int64_t size = static_cast<std::int64_t>(source.held->bytes.size());
		return Scan(kind, lineEnds, OpenBlockReader(HeldChannel(source.held), kDefaultBlockSize, size),
		    output);
	}
	int error = SeekFile(source.page->file, 0);
	if (error != 0)
		return ScanResult{.result = error, .removed = 0};
	return Scan(kind, lineEnds, OpenBlockFileReader(source.page->file, source.page->size), output);
}

// One scan from input into output; written in line, as nothing waits on it.
ScanResult Scan(ScanKind kind, LineEnds lineEnds, BlockReader* input, ByteChannel output)
{
	BlockWriter* writer = OpenBlockWriter(output, kDefaultBlockSize, false);
	ScanResult scan{.result = 0, .removed = 0};
	scan.result = ScanAndClose(kind == kWholeTagScan, lineEnds, input, writer, &scan.removed);
	return scan;
}

// The language tags the whole-tag scan would still remove from a copy:
// only counted, so its line ends do not matter.
std::int64_t TagsLeftIn(HeldText* copy)
{
	copy->at = 0;
	ScanResult scan = Scan(kWholeTagScan, kKeepLineEnds,
	    OpenBlockReader(HeldChannel(copy), kDefaultBlockSize, static_cast<std::int64_t>(copy->bytes.size())),
	    DiscardChannel());
	return scan.result == 0 ? scan.removed : 0;
}

// No scan finds a tag in UTF-16 text, so only a page without one is
// looked at again.
JobOutcome CleanOrUtf16(const char* shown, const OpenedPage& page)
{
	if (!IsUtf16Page(page.file))
		return kJobNothingToClean;
	Report("%s: saved as UTF-16 (it begins with a byte-order mark); a run leaves it as it is,"
	       " not cleaned.\n", shown);
	return kJobUtf16;
}

// The diff names the page by its own bytes: its header quotes a name with
// control bytes, as patch reads it back.
JobOutcome ReportChange(const char* path, const char* shown, const HeldText* original,
    const Preview& preview, PreviewRun* run)
{
	long long tags = static_cast<long long>(preview.scan.removed);
	if (preview.lineScanUnended)
		ReportRoutine("%s: %lld language tags (whole-tag scan: the line scan ends in \"Error -1\")\n",
		    shown, tags);
	else if (preview.lineScanLeft > 0)
		ReportRoutine("%s: %lld language tags (whole-tag scan: the line scan leaves %lld)\n", shown,
		    tags, static_cast<long long>(preview.lineScanLeft));
	else
		ReportRoutine("%s: %lld language tags\n", shown, tags);
	run->tags += preview.scan.removed;
	if (original == nullptr)
		return kJobCleaned;
	static DiffOutput out;
	char header[kShownNameSize];
	WriteUnifiedDiff(DiffHeaderName(path, header, sizeof header), original->bytes.data(), original->bytes.size(),
	    preview.copy.bytes.data(),
	    preview.copy.bytes.size(), DiffSink{WriteDiffBytes, &out});
	FlushDiff(&out);
	return kJobCleaned;
}

void WriteDiffBytes(void* context, const char* bytes, std::size_t size)
{
	auto* out = static_cast<DiffOutput*>(context);
	if (size > sizeof out->block - out->used)
		FlushDiff(out);
	if (size >= sizeof out->block) {
		ReportBytes(bytes, size);
		return;
	}
	std::memcpy(out->block + out->used, bytes, size);
	out->used += size;
}

void FlushDiff(DiffOutput* out)
{
	if (out->used > 0)
		ReportBytes(out->block, out->used);
	out->used = 0;
}

}  // namespace
