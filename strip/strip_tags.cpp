// The whole-tag scan works on the raw bytes in the reader's window, as the
// line scan does, and stops at the same bytes: one pass marks every '<'
// that can begin a span pattern, and the scan goes from mark to mark.
// Between the marks it only lengthens the run of kept bytes, which goes
// out when a cut ends it or the window moves on. A span start tag is read
// whole in the window: the window moves on before one that may not fit.
//
// A cut that may join the bytes around it into a new tag (see
// span_tag.h) turns the rest of the copy, from the first byte such a tag
// could begin at, into a held copy in memory; that copy is scanned again
// until a scan joins nothing, and then goes out. The scan keeps back from
// the output whatever such a tag could begin with: the last bytes of a run
// that may begin a span pattern, and a span start tag it kept whose bytes
// a cut could change.
#include "strip/strip_tags.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "strip/ascii.h"
#include "strip/block_reader.h"
#include "strip/block_writer.h"
#include "strip/byte_marks.h"
#include "strip/scan_core.h"
#include "strip/span_levels.h"
#include "strip/span_tag.h"
#include "strip/strip_spans.h"

namespace {

// The longest start of "<span" that a cut can complete.
constexpr std::size_t kSpanStartBytes = 5;

// How far back starts of "<span" that stand one after another are looked
// for: each scan again can complete one more.
constexpr std::size_t kChainReach = 4096;

constexpr std::size_t kNoStart = static_cast<std::size_t>(-1);

// The output reserved at a time for short kept runs: the most a writer
// reserves.
constexpr std::size_t kStretchSize = 8 * 1024;

// Bytes held in memory: the rest of a copy that is to be scanned again.
struct HeldCopy {
	char* bytes;
	std::size_t size;
	std::size_t capacity;
	std::size_t read;  // what a reader of it has taken
	bool failed;       // memory ran out
};

struct TagScan {
	ScanCore core{};
	SpanLevels levels{};
	std::uint64_t* events = nullptr;  // the '<' that can begin a span pattern
	const char* bytes = nullptr;      // the window
	std::size_t size = 0;
	bool last = false;
	bool bareLineFeeds = false;  // the window holds an LF that goes out as CR LF
	char before = '\0';    // the input byte before the window
	std::size_t run = 0;   // kept bytes from here on have not gone out
	// A kept span start tag, or several that overlap, that a cut in
	// [riskStart, riskEnd) could change.
	std::size_t riskStart = 0;
	std::size_t riskEnd = 0;
	// Output reserved for kept runs, copied there with no call each
	// while they fit; committed before anything else is written.
	char* stretch = nullptr;
	char* stretchEnd = nullptr;
	bool joined = false;      // a cut may have made a new tag
	HeldCopy* held = nullptr;  // once joined, where the kept bytes go,
	BlockWriter* heldOutput = nullptr;  // through this writer
};

int ScanPass(TagScan* scan, HeldCopy* held);
int ScanWindows(TagScan* scan);
std::size_t EndBeforeFailedRead(const TagScan* scan);
bool BeginsSpanPattern(const char* bytes, std::size_t n);
bool IsStartOfSpan(const char* bytes, std::size_t n);
std::size_t JoinableFrom(const TagScan* scan, std::size_t at);
std::size_t SafeEnd(const TagScan* scan, std::size_t at);
void MoveWindow(TagScan* scan, std::size_t* at);
void MarkWindow(TagScan* scan);
int StepAtTag(TagScan* scan, std::size_t* at);
int CutTag(TagScan* scan, std::size_t at, std::size_t end);
ByteChannel HeldChannel(HeldCopy* held);
std::size_t JoinStart(const TagScan* scan, std::size_t at);
std::size_t SpanStartBefore(const TagScan* scan, std::size_t at);
bool MayEndSpanStart(unsigned char c);
std::size_t ChainStart(const TagScan* scan, std::size_t start);
void KeepRisk(TagScan* scan, std::size_t at, std::size_t end);
void KeepBytes(TagScan* scan, std::size_t from, std::size_t to);
void EndStretch(TagScan* scan);
void Hold(HeldCopy* held, const char* bytes, std::size_t size);
int ScanHeldAgain(HeldCopy* held, std::int64_t* removed);
int ScanHeldOnce(HeldCopy* from, HeldCopy* to, std::int64_t* removed, bool* joined);
long ReadHeld(void* context, unsigned char* buffer, std::size_t size, int* error);
int WriteHeld(void* context, const unsigned char* bytes, std::size_t size);
void FreeHeld(HeldCopy* held);

}  // namespace

int StripTags(BlockReader* input, BlockWriter* output, LineEnds lineEnds, std::int64_t* removedCount)
{
	TagScan scan;
	if (!StartScan(&scan.core, input, output, lineEnds, removedCount, 2))
		return kStripOutOfMemory;
	HeldCopy held{};
	int result = ScanPass(&scan, &held);
	if (result == 0 && scan.joined)
		result = ScanHeldAgain(&held, removedCount);
	if (scan.joined && (result == 0 || result == kStripTagUnended))
		WriteOutput(output, held.bytes, held.size);
	FreeHeld(&held);
	return result == 0 ? RunResult(&scan.core, 0) : result;
}

namespace {

// One scan of the input into the output, or from a join on into held.
int ScanPass(TagScan* scan, HeldCopy* held)
{
	scan->events = MarkRow(&scan->core, 0);
	scan->held = held;
	int result = ScanWindows(scan);
	EndStretch(scan);
	if (scan->heldOutput != nullptr)
		CloseBlockWriter(scan->heldOutput);
	if (held->failed && result == 0)
		result = kStripOutOfMemory;
	FreeLevels(&scan->levels);
	EndScan(&scan->core);
	return result;
}

int ScanWindows(TagScan* scan)
{
	std::size_t at = 0;
	MoveWindow(scan, &at);
	for (;;) {
		at = NextMark(scan->events, at, scan->size);
		if (!scan->last && scan->size - at < kSpanTagReach) {
			if (BlockWriterError(scan->core.output) != 0 || scan->held->failed)
				return RunResult(&scan->core, 0);
			MoveWindow(scan, &at);
			continue;
		}
		if (at == scan->size)
			break;
		int failure = StepAtTag(scan, &at);
		if (failure != 0) {
			// A tag that a failed read cut off is the read's error.
			if (failure == kStripTagUnended && BlockReaderError(scan->core.input) != 0)
				return RunResult(&scan->core, 0);
			KeepBytes(scan, scan->run, at);
			return RunResult(&scan->core, failure);
		}
	}
	// A read error is no end of input: what the bytes after it would have
	// decided stays back.
	std::size_t end = scan->size;
	if (BlockReaderError(scan->core.input) != 0)
		end = EndBeforeFailedRead(scan);
	KeepBytes(scan, scan->run, end);
	return RunResult(&scan->core, 0);
}

// How far the run can go out when a failed read ended the input: short
// of what the bytes that did not come could have made a tag to cut, a
// span tag read to the window's end or a start of one there, and of the
// bytes before it that its cut could join.
std::size_t EndBeforeFailedRead(const TagScan* scan)
{
	std::size_t end = SafeEnd(scan, scan->size);
	std::size_t start = scan->size;
	if (scan->riskEnd == scan->size && scan->riskStart < start)
		start = scan->size > kSpanTagReach && scan->riskStart < scan->size - kSpanTagReach
		    ? scan->size - kSpanTagReach
		    : scan->riskStart;
	std::size_t from = scan->size - scan->run < kSpanStartBytes + 1 ? scan->run : scan->size - kSpanStartBytes - 1;
	for (std::size_t k = from; k < start; ++k) {
		if (scan->bytes[k] == '<' && BeginsSpanPattern(scan->bytes + k + 1, scan->size - k - 1)) {
			start = k;
			break;
		}
	}
	if (start < scan->run || start == scan->size)
		return end;
	std::size_t safe = JoinableFrom(scan, start);
	return safe < end ? safe : end;
}

// The first kept byte before at that a cut at at could join into a tag:
// that of the last few bytes, or of the starts of "<span" that stand one
// after another there.
std::size_t JoinableFrom(const TagScan* scan, std::size_t at)
{
	std::size_t tail = at - scan->run < kSpanStartBytes ? at - scan->run : kSpanStartBytes;
	std::size_t from = at - tail;
	std::size_t start = SpanStartBefore(scan, at);
	if (start != kNoStart && ChainStart(scan, start) < from)
		from = ChainStart(scan, start);
	return from;
}

// Whether the n bytes after a '<' are as much of "span" or "/span" as
// they hold.
bool BeginsSpanPattern(const char* bytes, std::size_t n)
{
	std::size_t skip = n > 0 && bytes[0] == '/' ? 1 : 0;
	return IsStartOfSpan(bytes + skip, n - skip);
}

// Whether the n bytes are the first n of "span", in any case.
bool IsStartOfSpan(const char* bytes, std::size_t n)
{
	if (n > 4)
		return false;
	for (std::size_t k = 0; k < n; ++k) {
		if ((bytes[k] | 0x20) != "span"[k])
			return false;
	}
	return true;
}

// How far the run can go out with the scan at at: short of a start of
// "<span" that a cut there could complete, and of a kept span start tag
// that a cut could change.
std::size_t SafeEnd(const TagScan* scan, std::size_t at)
{
	if (scan->joined)
		return at;
	std::size_t safe = JoinableFrom(scan, at);
	// Tags that overlap make one stretch of risk, but no tag reaches
	// further than kSpanTagReach: one that began before that is read.
	std::size_t risk = at > kSpanTagReach && scan->riskStart < at - kSpanTagReach ? at - kSpanTagReach
	                                                                             : scan->riskStart;
	if (scan->riskEnd > at && ChainStart(scan, risk) < safe)
		safe = ChainStart(scan, risk);
	return safe > scan->run ? safe : scan->run;
}

// Sends the kept run out up to what a later cut could still change, and
// reads on with *at, the next byte to scan, at least a tag's reach from
// the window's end.
void MoveWindow(TagScan* scan, std::size_t* at)
{
	std::size_t safe = SafeEnd(scan, *at);
	KeepBytes(scan, scan->run, safe);
	if (safe > 0)
		scan->before = scan->bytes[safe - 1];
	RawWindow window = ReadOnHolding(scan->core.input, safe, *at - safe + kSpanTagReach);
	scan->bytes = window.bytes;
	scan->size = window.size;
	scan->last = window.last;
	scan->run = 0;
	scan->riskStart = scan->riskStart > safe ? scan->riskStart - safe : 0;
	scan->riskEnd = scan->riskEnd > safe ? scan->riskEnd - safe : 0;
	*at -= safe;
	MarkWindow(scan);
}

// A window whose LFs all go out as they are has its kept runs copied as
// they stand, with no search for the LFs in each.
void MarkWindow(TagScan* scan)
{
	std::uint64_t* lineFeeds = MarkRow(&scan->core, 1);
	MarkTagStarts(scan->bytes, scan->size, scan->events, lineFeeds, false);
	scan->bareLineFeeds =
	    HoldsBareLineFeed(scan->core.lineEnds, lineFeeds, scan->bytes, scan->size, scan->before);
}

// The span pattern at *at, if any, and *at past what it decides.
int StepAtTag(TagScan* scan, std::size_t* at)
{
	const char* tag = scan->bytes + *at;
	std::size_t left = scan->size - *at;
	switch (SpanPatternAt(tag, left)) {
	case kNoSpanPattern:
		++*at;
		return 0;
	case kOtherSpanStart:
		++*at;
		return PushLevel(&scan->levels, kKeepLevel) ? 0 : kStripOutOfMemory;
	case kSpanWithSpace: {
		SpanTagReading reading = ReadSpanTag(tag, left);
		if (!reading.hasLang) {
			KeepRisk(scan, *at, *at + reading.end);
			++*at;
			return PushLevel(&scan->levels, kKeepLevel) ? 0 : kStripOutOfMemory;
		}
		if (!reading.ended)
			return kStripTagUnended;
		if (int failure = CutTag(scan, *at, *at + reading.end); failure != 0)
			return failure;
		*at += reading.end;
		++*scan->core.removed;
		return PushLevel(&scan->levels, kDropLevel) ? 0 : kStripOutOfMemory;
	}
	case kSpanClose:
		if (InDropLevel(&scan->levels)) {
			std::size_t end = ClosingTagEnd(tag, left < kSpanTagReach ? left : kSpanTagReach);
			if (end == 0)
				return kStripTagUnended;
			if (int failure = CutTag(scan, *at, *at + end); failure != 0)
				return failure;
			*at += end;
		} else {
			*at += left < 6 ? left : 6;
		}
		CloseLevel(&scan->levels);
		return 0;
	}
	return 0;
}

// Cuts [at, end): the run before it goes out, or from where the cut may
// join a new tag on, into the held copy. kStripOutOfMemory when no writer
// can be had for that copy.
int CutTag(TagScan* scan, std::size_t at, std::size_t end)
{
	if (!scan->joined) {
		std::size_t join = JoinStart(scan, at);
		// What went out before a long stretch of risk holds no byte of
		// the tag the cut is in.
		if (join < scan->run)
			join = scan->run;
		if (join < at) {
			KeepBytes(scan, scan->run, join);
			scan->heldOutput = OpenBlockWriter(HeldChannel(scan->held), kDefaultBlockSize, false);
			if (scan->heldOutput == nullptr)
				return kStripOutOfMemory;
			scan->run = join;
			scan->joined = true;
		}
	}
	KeepBytes(scan, scan->run, at);
	scan->run = end;
	return 0;
}

ByteChannel HeldChannel(HeldCopy* held)
{
	return ByteChannel{.read = nullptr, .write = WriteHeld, .close = nullptr, .context = held};
}

// Where a tag that the cut at at may complete would begin: a kept span
// start tag whose bytes the cut is in, or the end of the run before it
// when that is a start of "<span". at when there is none.
std::size_t JoinStart(const TagScan* scan, std::size_t at)
{
	if (scan->riskEnd > at)
		return ChainStart(scan, scan->riskStart);
	std::size_t start = SpanStartBefore(scan, at);
	return start == kNoStart ? at : ChainStart(scan, start);
}

// The '<' of a start of "<span" that the kept bytes before at end in, or
// kNoStart.
std::size_t SpanStartBefore(const TagScan* scan, std::size_t at)
{
	// Most cuts follow a '>' or text: the last byte tells.
	if (at == scan->run || !MayEndSpanStart(static_cast<unsigned char>(scan->bytes[at - 1])))
		return kNoStart;
	std::size_t from = at - scan->run < kSpanStartBytes ? scan->run : at - kSpanStartBytes;
	for (std::size_t k = at; k > from; --k) {
		if (scan->bytes[k - 1] == '<')
			return IsStartOfSpan(scan->bytes + k, at - k) ? k - 1 : kNoStart;
	}
	return kNoStart;
}

// Whether a start of "<span" can end in c.
bool MayEndSpanStart(unsigned char c)
{
	return c == '<' || IsLetterInAnyCase(c, 's') || IsLetterInAnyCase(c, 'p') ||
	    IsLetterInAnyCase(c, 'a') || IsLetterInAnyCase(c, 'n');
}

// A tag completed at start can be cut by a later scan and complete one
// more start of "<span" right before it, and so on: the first of the
// starts that stand one after another up to start, looked for as far as
// kChainReach bytes back.
std::size_t ChainStart(const TagScan* scan, std::size_t start)
{
	std::size_t floor = start - scan->run < kChainReach ? scan->run : start - kChainReach;
	for (;;) {
		std::size_t before = SpanStartBefore(scan, start);
		if (before == kNoStart || before < floor)
			return start;
		start = before;
	}
}

// A kept span start tag read over [at, end): a cut there changes it.
void KeepRisk(TagScan* scan, std::size_t at, std::size_t end)
{
	if (scan->riskEnd <= at)
		scan->riskStart = at;
	if (end > scan->riskEnd)
		scan->riskEnd = end;
}

// Window bytes [from, to), kept: to the output, or once joined to the held
// copy, each line end as the rule writes it.
void KeepBytes(TagScan* scan, std::size_t from, std::size_t to)
{
	if (to <= from)
		return;
	std::size_t n = to - from;
	if (!scan->bareLineFeeds && !scan->joined) {
		if (static_cast<std::size_t>(scan->stretchEnd - scan->stretch) < n && n <= kStretchSize / 2) {
			EndStretch(scan);
			scan->stretch = ReserveOutput(scan->core.output, kStretchSize);
			scan->stretchEnd = scan->stretch + kStretchSize;
		}
		if (static_cast<std::size_t>(scan->stretchEnd - scan->stretch) >= n) {
			std::memcpy(scan->stretch, scan->bytes + from, n);
			scan->stretch += n;
			return;
		}
	}
	EndStretch(scan);
	char before = from > 0 ? scan->bytes[from - 1] : scan->before;
	BlockWriter* output = scan->joined ? scan->heldOutput : scan->core.output;
	if (scan->bareLineFeeds)
		WriteOutputLines(output, scan->bytes + from, n, before, scan->core.lineEnds);
	else
		WriteOutput(output, scan->bytes + from, n);
}

void EndStretch(TagScan* scan)
{
	if (scan->stretch != nullptr)
		CommitOutput(scan->core.output, scan->stretch);
	scan->stretch = nullptr;
	scan->stretchEnd = nullptr;
}

void Hold(HeldCopy* held, const char* bytes, std::size_t size)
{
	if (held->failed || size == 0)
		return;
	if (held->capacity - held->size < size) {
		std::size_t capacity = held->capacity == 0 ? 64 * 1024 : held->capacity;
		while (capacity - held->size < size)
			capacity *= 2;
		char* grown = static_cast<char*>(std::realloc(held->bytes, capacity));
		if (grown == nullptr) {
			held->failed = true;
			return;
		}
		held->bytes = grown;
		held->capacity = capacity;
	}
	std::memcpy(held->bytes + held->size, bytes, size);
	held->size += size;
}

// Scans the held copy again until a scan joins nothing; held then holds
// the last scan's copy, up to a tag that never ends where it failed so.
int ScanHeldAgain(HeldCopy* held, std::int64_t* removed)
{
	for (;;) {
		HeldCopy next{};
		bool joined = false;
		int result = ScanHeldOnce(held, &next, removed, &joined);
		FreeHeld(held);
		*held = next;
		if (result != 0 || !joined)
			return result;
	}
}

// One scan of from into to. Its line ends went out as the rule has them:
// none is changed again.
int ScanHeldOnce(HeldCopy* from, HeldCopy* to, std::int64_t* removed, bool* joined)
{
	from->read = 0;
	ByteChannel source{.read = ReadHeld, .write = nullptr, .close = nullptr, .context = from};
	BlockReader* input = OpenBlockReader(source, kDefaultBlockSize, static_cast<std::int64_t>(from->size));
	BlockWriter* output = OpenBlockWriter(HeldChannel(to), kDefaultBlockSize, false);
	int result = kStripOutOfMemory;
	TagScan scan;
	HeldCopy rest{};
	if (input != nullptr && output != nullptr &&
	    StartScan(&scan.core, input, output, kKeepLineEnds, removed, 2)) {
		result = ScanPass(&scan, &rest);
		*joined = scan.joined;
	}
	int closed = output != nullptr ? CloseBlockWriter(output) : 0;
	if (input != nullptr)
		CloseBlockReader(input);
	if (result == 0 && closed != 0)
		result = closed;
	if (scan.joined && (result == 0 || result == kStripTagUnended))
		Hold(to, rest.bytes, rest.size);
	FreeHeld(&rest);
	if (to->failed)
		result = kStripOutOfMemory;
	return result;
}

long ReadHeld(void* context, unsigned char* buffer, std::size_t size, int*)
{
	auto* held = static_cast<HeldCopy*>(context);
	std::size_t n = held->size - held->read < size ? held->size - held->read : size;
	std::memcpy(buffer, held->bytes + held->read, n);
	held->read += n;
	return static_cast<long>(n);
}

int WriteHeld(void* context, const unsigned char* bytes, std::size_t size)
{
	auto* held = static_cast<HeldCopy*>(context);
	Hold(held, reinterpret_cast<const char*>(bytes), size);
	return held->failed ? ENOMEM : 0;
}

void FreeHeld(HeldCopy* held)
{
	std::free(held->bytes);
	*held = HeldCopy{};
}

}  // namespace
