// The scan works on the raw bytes in the reader's window. One pass marks
// every LF, and as events the '<' that can begin a span tag and the LFs
// written as CR LF; the scan then goes from event to event.
// A piece is what one text-mode line read of 4,096 would give, found on
// the raw bytes (a CR LF is one text byte), so the scan sees the same
// pieces, tags and piece ends as a line-by-line scan of text would. Cuts
// leave bytes where they are: the kept runs between them are copied once,
// from the window straight into the output block. A run goes on over the
// pieces that cut nothing, so most pieces cost no copy of their own: only
// a cut, an LF written as CR LF, the end of the window or a failure
// writes it out.
//
// Levels live on an explicit stack rather than the call stack, so no page
// can nest deeply enough to crash.
#include "strip/strip_spans.h"

#include <bit>
#include <cstring>

#include "strip/ascii.h"
#include "strip/block_reader.h"
#include "strip/block_writer.h"
#include "strip/byte_marks.h"
#include "strip/byte_text.h"
#include "strip/scan_core.h"
#include "strip/span_levels.h"
#include "strip/span_tag.h"

namespace {

enum TagKind : unsigned char { kNoSpanTag, kLanguageTag, kClosingTag, kOtherSpanTag, kTagToClassify };

// The marks rows of the window.
constexpr std::size_t kEventRow = 0;
constexpr std::size_t kLineFeedRow = 1;

// A line that goes on this far from where its piece starts without an LF
// may be split by the 4,095-byte rule: its pieces are taken one by one.
// Up to here, with room for the longest pattern, a line is one piece.
constexpr std::size_t kShortLine = kLongestRawPiece - 16;

struct Scan {
	ScanCore core{};
	StripStop* stop = nullptr;
	SpanLevels levels{};
	const std::uint64_t* events = nullptr;     // the '<' that can begin a span tag, and bare LFs
	const std::uint64_t* lineFeeds = nullptr;  // marks of the window's LF
	bool bareLineFeeds = false;                // bare LFs go out as CR LF, and are events
	const char* bytes = nullptr;               // the window
	std::size_t size = 0;
	bool last = false;
	std::int64_t line = 1;    // the input line of window byte counted
	std::size_t counted = 0;  // the LFs before it are counted in line
	std::size_t run = 0;      // kept bytes from here on are not written yet
	bool wrote = false;       // output went out since the last error check
	// Span tags of another form are looked at only for a caller that asks
	// whether the copy may hold other language spans.
	bool noteOtherSpans = false;
	std::size_t spanEnd = 0;  // the end of the last other span tag read whole
	// The last other span tag read whole and found without lang, whose
	// bytes a tag the same needs no second reading for: 0 bytes for none.
	std::size_t lastSpanAt = 0;
	std::size_t lastSpanSize = 0;
};

// What the scan must stop at next: a tag start, or an LF written as CR LF.
struct Event {
	std::size_t at;
	bool lineEnd;
};

int ScanPieces(Scan* scan);
int ScanPiecesFrom(Scan* scan, std::size_t* at);
void ReadOnAndMark(Scan* scan, std::size_t used);
void CountLinesTo(Scan* scan, std::size_t to);
Event NextEvent(const Scan* scan, std::size_t from);
std::size_t QuietLineStart(const Scan* scan, std::size_t lineStart, std::size_t from, std::size_t to,
    bool* quiet);
int StepAtEvent(Scan* scan, std::size_t* at, std::size_t* from, Event event);
int FinishPiece(Scan* scan, std::size_t* at, std::size_t* from, TagKind first = kTagToClassify);
int EndPieceWithFailure(Scan* scan, std::size_t* at, int failure);
void WriteRunTo(Scan* scan, std::size_t end);
std::size_t PieceEnd(const Scan* scan, std::size_t start);
int ScanPiece(Scan* scan, std::size_t start, std::size_t end, std::size_t from, TagKind first);
std::size_t NextTag(const Scan* scan, std::size_t at, std::size_t end);
TagKind ClassifyTag(const char* at, std::size_t left);
std::size_t CutEnd(const char* at, std::size_t left, TagKind tag);
int StopAt(Scan* scan, std::size_t start, std::size_t end);
bool EndsInCrLfToBe(const Scan* scan, std::size_t start, std::size_t end);
char* CopyLastRun(const char* from, std::size_t n, bool crLf, char* to);
void WriteRunWithLineEnd(Scan* scan, std::size_t end);
void NoteSpanOfAnotherForm(Scan* scan, std::size_t at, std::size_t left);
void NoteOtherSpan(Scan* scan, std::size_t at);
bool EndsInSpanStart(const char* bytes, std::size_t kept, std::size_t at);

}  // namespace

int StripSpans(BlockReader* input, BlockWriter* output, LineEnds lineEnds, std::int64_t* removedCount,
    StripStop* stop)
{
	StripStop unasked;
	Scan scan{.stop = stop != nullptr ? stop : &unasked, .noteOtherSpans = stop != nullptr};
	*scan.stop = StripStop{.line = 0, .cause = kStopNone, .otherSpanForm = false};
	bool bare = lineEnds == kBareLfAsCrLf;
	if (!StartScan(&scan.core, input, output, lineEnds, removedCount, 2))
		return kStripOutOfMemory;
	scan.events = MarkRow(&scan.core, kEventRow);
	scan.lineFeeds = MarkRow(&scan.core, kLineFeedRow);
	scan.bareLineFeeds = bare;
	int result = ScanPieces(&scan);
	FreeLevels(&scan.levels);
	EndScan(&scan.core);
	return result;
}

namespace {

// A run that fails gives up the failing piece too, as a line read would
// have taken it: a next run goes on after it.
int ScanPieces(Scan* scan)
{
	ReadOnAndMark(scan, 0);
	std::size_t at = 0;
	int result = ScanPiecesFrom(scan, &at);
	GiveUpBytes(scan->core.input, at);
	return result;
}

// Scans the pieces from *at on; *at is where the next piece begins, and
// the tags before from in it are done (none of them cut). The scan goes
// from event to event: the lines between them are whole pieces that cut
// nothing and only lengthen the run, so their line ends are passed over a
// word of marks at a time. A line that may be long is taken piece by
// piece. The pieces before a failing one went well: their bytes go out.
int ScanPiecesFrom(Scan* scan, std::size_t* at)
{
	std::size_t from = *at;
	for (;;) {
		if (scan->size - *at < kLongestRawPiece && !scan->last) {
			WriteRunTo(scan, *at);
			if (BlockWriterError(scan->core.output) != 0)
				return RunResult(&scan->core, 0);
			CountLinesTo(scan, *at);
			ReadOnAndMark(scan, *at);
			scan->spanEnd = scan->spanEnd > *at ? scan->spanEnd - *at : 0;
			scan->lastSpanSize = 0;
			from -= *at;
			*at = 0;
			scan->run = 0;
		}
		if (*at == scan->size)
			break;
		Event event = NextEvent(scan, from);
		bool quiet = false;
		std::size_t start = QuietLineStart(scan, *at, from, event.at, &quiet);
		if (start != *at) {
			*at = from = start;
			if (start == scan->size || (scan->size - start < kLongestRawPiece && !scan->last))
				continue;
		}
		int result = quiet && event.at < scan->size ? StepAtEvent(scan, at, &from, event)
		                                            : FinishPiece(scan, at, &from);
		if (result != 0)
			return result;
	}
	WriteRunTo(scan, *at);
	return RunResult(&scan->core, 0);
}

void ReadOnAndMark(Scan* scan, std::size_t used)
{
	RawWindow window = ReadOn(scan->core.input, used);
	scan->bytes = window.bytes;
	scan->size = window.size;
	scan->last = window.last;
	scan->counted = 0;
	MarkTagStarts(scan->bytes, scan->size, MarkRow(&scan->core, kEventRow), MarkRow(&scan->core, kLineFeedRow),
	    scan->bareLineFeeds);
}

// Lines are counted only for the report of a stop, and before the window
// that holds them goes.
void CountLinesTo(Scan* scan, std::size_t to)
{
	scan->line += static_cast<std::int64_t>(CountMarks(scan->lineFeeds, scan->counted, to));
	scan->counted = to;
}

Event NextEvent(const Scan* scan, std::size_t from)
{
	std::size_t at = NextMark(scan->events, from, scan->size);
	return Event{at, at < scan->size && scan->bytes[at] == '\n'};
}

// The start of the line that holds byte to, found from the LFs in [from,
// to) with the line at lineStart holding none before from: the lines
// before it are whole pieces. *quiet is set when that line is short up to
// to, so that to lies in its first piece. A line that may be long stops
// the search at its start, *quiet clear.
std::size_t QuietLineStart(const Scan* scan, std::size_t lineStart, std::size_t from, std::size_t to,
    bool* quiet)
{
	std::size_t start = lineStart;
	for (std::size_t base = from & ~std::size_t{63}; base < to; base += 64) {
		std::uint64_t bits = scan->lineFeeds[base / 64];
		if (base < from)
			bits &= ~std::uint64_t{0} << (from - base);
		if (to - base < 64)
			bits &= (std::uint64_t{1} << (to - base)) - 1;
		if (bits == 0) {
			std::size_t reach = to - base < 64 ? to : base + 64;
			if (reach - start >= kShortLine)
				return start;
			continue;
		}
		if (base + static_cast<std::size_t>(std::countr_zero(bits)) - start >= kShortLine)
			return start;
		start = base + 64 - static_cast<std::size_t>(std::countl_zero(bits));
	}
	*quiet = to - start < kShortLine;
	return start;
}

// An event in the first piece of the line at *at, which is short up to it,
// the tags before it done. A tag that cuts nothing changes only the
// levels, which needs no piece end: no pattern byte matches the LF that
// ends a short line, so the window's end stands in for the piece's. A cut
// scans the piece whole from the event on; a bare LF ends a piece that
// cut nothing.
int StepAtEvent(Scan* scan, std::size_t* at, std::size_t* from, Event event)
{
	if (event.lineEnd) {
		WriteRunWithLineEnd(scan, event.at + 1);
		*at = *from = event.at + 1;
		scan->wrote = false;
		return BlockWriterError(scan->core.output) != 0 ? RunResult(&scan->core, 0) : 0;
	}
	TagKind tag = ClassifyTag(scan->bytes + event.at, scan->size - event.at);
	if (tag == kLanguageTag || (tag == kClosingTag && InDropLevel(&scan->levels))) {
		*from = event.at;
		return FinishPiece(scan, at, from, tag);
	}
	if (tag == kOtherSpanTag) {
		NoteSpanOfAnotherForm(scan, event.at, scan->size - event.at);
		if (!PushLevel(&scan->levels, kKeepLevel))
			return EndPieceWithFailure(scan, at, kStripOutOfMemory);
	}
	if (tag == kClosingTag)
		CloseLevel(&scan->levels);
	*from = event.at + 1;
	return 0;
}

// Scans the rest of the piece at *at from *from on, and steps past it.
// first is what the tag at *from is, when that is known already.
int FinishPiece(Scan* scan, std::size_t* at, std::size_t* from, TagKind first)
{
	std::size_t start = *at;
	std::size_t end = PieceEnd(scan, start);
	int failure = ScanPiece(scan, start, end, *from, first);
	*at = *from = end;
	if (failure != 0) {
		WriteRunTo(scan, start);
		return RunResult(&scan->core, failure);
	}
	if (scan->wrote) {
		scan->wrote = false;
		if (BlockWriterError(scan->core.output) != 0)
			return RunResult(&scan->core, 0);
	}
	return 0;
}

// The piece at *at fails: the run goes out to its start, and it is given
// up whole.
int EndPieceWithFailure(Scan* scan, std::size_t* at, int failure)
{
	std::size_t start = *at;
	*at = PieceEnd(scan, start);
	WriteRunTo(scan, start);
	return RunResult(&scan->core, failure);
}

// Writes the kept bytes held back, up to end. They hold no LF that the
// rule changes: a piece that ends in one writes the run out itself.
void WriteRunTo(Scan* scan, std::size_t end)
{
	if (end > scan->run) {
		WriteOutput(scan->core.output, scan->bytes + scan->run, end - scan->run);
		scan->wrote = true;
	}
	scan->run = end;
}

std::size_t PieceEnd(const Scan* scan, std::size_t start)
{
	std::size_t held = scan->size - start;
	std::size_t reach = held < kLongestRawPiece ? scan->size : start + kLongestRawPiece;
	std::size_t lineFeed = NextMark(scan->lineFeeds, start, reach) - start;
	// Most pieces are lines well short of the limit.
	if (lineFeed + 1 < kLongestRawPiece && lineFeed < held)
		return start + lineFeed + 1;
	return start + RawPieceLength(scan->bytes + start, held, lineFeed);
}

// Scans the piece [start, end) of the window, its tags from from on, the
// first of them of kind first unless that is kTagToClassify. A piece
// without a cut only lengthens the run held back; the first cut
// writes the run out to the piece's start, and the piece then goes out on
// its own, reserved and committed whole, so a piece that fails leaves
// nothing.
int ScanPiece(Scan* scan, std::size_t start, std::size_t end, std::size_t from, TagKind first)
{
	char* out = nullptr;
	const char* bytes = scan->bytes;
	SpanLevels* levels = &scan->levels;
	std::size_t kept = start;
	std::size_t at = from;
	while ((at = NextTag(scan, at, end)) < end) {
		std::size_t left = end - at;
		TagKind tag = first != kTagToClassify ? first : ClassifyTag(bytes + at, left);
		first = kTagToClassify;
		if (tag == kNoSpanTag) {
			++at;
		} else if (tag == kOtherSpanTag) {
			NoteSpanOfAnotherForm(scan, at, left);
			++at;
			if (!PushLevel(levels, kKeepLevel))
				return kStripOutOfMemory;
		} else if (tag == kClosingTag && !InDropLevel(levels)) {
			at += left < 6 ? left : 6;
			CloseLevel(levels);
		} else {
			std::size_t close = CutEnd(bytes + at, left, tag);
			if (close == 0)
				return StopAt(scan, start, end);
			// A cut inside a span tag read whole changes that tag.
			if (scan->noteOtherSpans && !scan->stop->otherSpanForm &&
			    (at < scan->spanEnd || EndsInSpanStart(bytes, kept, at)))
				scan->stop->otherSpanForm = true;
			if (out == nullptr) {
				WriteRunTo(scan, start);
				out = ReserveOutput(scan->core.output, kLongestRawPiece + 1);
				scan->wrote = true;
			}
			std::memcpy(out, bytes + kept, at - kept);
			out += at - kept;
			at += close;
			kept = at;
			if (tag == kClosingTag) {
				CloseLevel(levels);
			} else {
				++*scan->core.removed;
				if (!PushLevel(levels, kDropLevel))
					return kStripOutOfMemory;
			}
		}
	}
	bool crLf = EndsInCrLfToBe(scan, start, end);
	if (out != nullptr) {
		CommitOutput(scan->core.output, CopyLastRun(bytes + kept, end - kept, crLf, out));
		scan->run = end;
	} else if (crLf) {
		WriteRunWithLineEnd(scan, end);
	}
	return 0;
}

// The next '<' in [at, end) that can begin a span tag: a marked one (the
// events also mark bare LFs), or one that the piece's end cuts short, as
// "<" or "</" at its end, which matches any pattern as far as it goes.
std::size_t NextTag(const Scan* scan, std::size_t at, std::size_t end)
{
	const char* bytes = scan->bytes;
	std::size_t next;
	while ((next = NextMark(scan->events, at, end)) < end && bytes[next] != '<')
		at = next + 1;
	if (next < end)
		return next;
	if (end - at >= 2 && bytes[end - 2] == '<' && bytes[end - 1] == '/')
		return end - 2;
	if (end - at >= 1 && bytes[end - 1] == '<')
		return end - 1;
	return end;
}

// Byte k of a tag that begins at at, with left bytes in its piece from
// there, compared with a pattern byte as the prefix test does: a piece that
// ends first matches.
inline bool HasLetter(const char* at, std::size_t left, std::size_t k, char lower)
{
	return k >= left || IsLetterInAnyCase(static_cast<unsigned char>(at[k]), lower);
}

inline bool HasByte(const char* at, std::size_t left, std::size_t k, char c)
{
	return k >= left || at[k] == c;
}

// The tag patterns, tested in their order, "<span lang=", "</span",
// "<span", at a '<': the second byte already rules out one of the two
// shapes, and the shared "<span" decides between the other two. A raw
// piece that ends in CR LF holds one byte more than its text, the CR; no
// pattern byte matches a CR or an LF, so the tests come out as on text.
inline TagKind ClassifyTag(const char* at, std::size_t left)
{
	if (left > 1 && at[1] == '/') {
		return HasLetter(at, left, 2, 's') && HasLetter(at, left, 3, 'p') &&
		        HasLetter(at, left, 4, 'a') && HasLetter(at, left, 5, 'n')
		    ? kClosingTag
		    : kNoSpanTag;
	}
	if (!(HasLetter(at, left, 1, 's') && HasLetter(at, left, 2, 'p') &&
	        HasLetter(at, left, 3, 'a') && HasLetter(at, left, 4, 'n')))
		return kNoSpanTag;
	return HasByte(at, left, 5, ' ') && HasLetter(at, left, 6, 'l') &&
	        HasLetter(at, left, 7, 'a') && HasLetter(at, left, 8, 'n') &&
	        HasLetter(at, left, 9, 'g') && HasByte(at, left, 10, '=')
	    ? kLanguageTag
	    : kOtherSpanTag;
}

// The end of the tag to cut at at, read as span_tag.h says within the
// left bytes of its piece: the index after its '>', or 0 when the piece
// ends first.
std::size_t CutEnd(const char* at, std::size_t left, TagKind tag)
{
	if (tag == kClosingTag)
		return ClosingTagEnd(at, left);
	SpanTagReading reading = ReadSpanTag(at, left);
	return reading.ended ? reading.end : 0;
}

int StopAt(Scan* scan, std::size_t start, std::size_t end)
{
	// A piece cut short by a failed read ends where the disk failed, not
	// where the page does: that is the read's error, not a tag left open.
	bool cutByFailure = end == scan->size && scan->last && scan->bytes[end - 1] != '\n';
	if (cutByFailure && BlockReaderError(scan->core.input) != 0)
		return BlockReaderError(scan->core.input);
	CountLinesTo(scan, start);
	scan->stop->line = scan->line;
	if (scan->bytes[end - 1] == '\n')
		scan->stop->cause = kStopTagPastLine;
	else if (end == scan->size && scan->last)
		scan->stop->cause = kStopTagAtInputEnd;
	else
		scan->stop->cause = kStopTagInLongLine;
	return kStripTagUnended;
}

// A piece that begins with its LF has no CR before it: a CR LF is never
// parted between two pieces.
bool EndsInCrLfToBe(const Scan* scan, std::size_t start, std::size_t end)
{
	return scan->bytes[end - 1] == '\n' &&
	    WritesCrLf(scan->core.lineEnds, scan->bytes + start, end - 1 - start, '\0');
}

// Copies a piece's last kept run, its LF as CR LF where crLf says so: a
// piece's only LF is its last byte, and a cut never ends next to it.
char* CopyLastRun(const char* from, std::size_t n, bool crLf, char* to)
{
	std::size_t plain = crLf ? n - 1 : n;
	std::memcpy(to, from, plain);
	to += plain;
	if (crLf) {
		*to++ = '\r';
		*to++ = '\n';
	}
	return to;
}

// Writes the run held back up to end, which ends in an LF that goes out as
// CR LF; the run holds no other. A run of one piece takes one copy, as a
// page of bare LFs makes one at every line end.
void WriteRunWithLineEnd(Scan* scan, std::size_t end)
{
	const char* from = scan->bytes + scan->run;
	std::size_t n = end - scan->run;
	if (n <= kLongestRawPiece) {
		char* out = ReserveOutput(scan->core.output, n + 1);
		CommitOutput(scan->core.output, CopyLastRun(from, n, true, out));
	} else {
		WriteOutput(scan->core.output, from, n - 1);
		WriteOutput(scan->core.output, "\r\n", 2);
	}
	scan->run = end;
	scan->wrote = true;
}

// A "<span" with whitespace after its name, of left bytes to the end of
// its piece, may be a language span of a form the line rule does not see.
void NoteSpanOfAnotherForm(Scan* scan, std::size_t at, std::size_t left)
{
	if (scan->noteOtherSpans && left > 5 && IsTagSpace(scan->bytes[at + 5]))
		NoteOtherSpan(scan, at);
}

// A span tag of another form at at, with whitespace after its name: read
// whole over the ends of its pieces, as the whole-tag scan reads it; one
// that the window's end cuts short is taken as one with lang. Pages repeat
// their span tags, as editors write the same style again.
void NoteOtherSpan(Scan* scan, std::size_t at)
{
	if (scan->stop->otherSpanForm)
		return;
	std::size_t reach = scan->size - at < kSpanTagReach ? scan->size - at : kSpanTagReach;
	std::size_t tagEnd = scan->lastSpanSize;
	if (tagEnd == 0 || tagEnd > reach ||
	    std::memcmp(scan->bytes + at, scan->bytes + scan->lastSpanAt, tagEnd) != 0) {
		SpanTagReading reading = ReadSpanTag(scan->bytes + at, reach);
		bool cutShort = !reading.ended && reach < kSpanTagReach && !scan->last;
		if (reading.hasLang || cutShort) {
			scan->stop->otherSpanForm = true;
			return;
		}
		tagEnd = reading.end;
		scan->lastSpanAt = at;
		scan->lastSpanSize = tagEnd;
	}
	if (at + tagEnd > scan->spanEnd)
		scan->spanEnd = at + tagEnd;
}

// True when the kept bytes [kept, at) before a cut at at end in '<' and
// the start of "span": what the cut joins them to may complete a span tag
// that stands nowhere whole in the input.
bool EndsInSpanStart(const char* bytes, std::size_t kept, std::size_t at)
{
	// Most cuts follow a '>' or text: one byte tells.
	if (at == kept)
		return false;
	unsigned char last = static_cast<unsigned char>(bytes[at - 1]);
	if (last != '<' && !IsLetterInAnyCase(last, 's') && !IsLetterInAnyCase(last, 'p') &&
	    !IsLetterInAnyCase(last, 'a') && !IsLetterInAnyCase(last, 'n'))
		return false;
	std::size_t from = at - kept < 5 ? kept : at - 5;
	for (std::size_t k = at; k > from; --k) {
		if (bytes[k - 1] != '<')
			continue;
		for (std::size_t j = k; j < at; ++j) {
			if (LowerAscii(bytes[j]) != "span"[j - k])
				return false;
		}
		return true;
	}
	return false;
}

}  // namespace
