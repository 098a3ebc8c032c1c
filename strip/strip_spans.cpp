// The scan works on the raw bytes in the reader's window. One pass marks
// every '<' and LF of the window; the scan then goes from mark to mark.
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

#include <cstring>

#include "strip/block_reader.h"
#include "strip/block_writer.h"
#include "strip/byte_marks.h"
#include "strip/byte_text.h"
#include "strip/scan_core.h"
#include "strip/span_levels.h"
#include "strip/tag_scanner.h"

namespace {

enum TagKind : unsigned char { kNoSpanTag, kLanguageTag, kClosingTag, kOtherSpanTag };

// The whitespace that may follow a tag's name.
inline bool IsTagSpace(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The marks rows of the window.
constexpr std::size_t kLessThanRow = 0;
constexpr std::size_t kLineFeedRow = 1;

struct Scan {
	ScanCore core{};
	StripStop* stop = nullptr;
	SpanLevels levels{};
	const std::uint64_t* lessThans = nullptr;  // marks of the window's '<'
	const std::uint64_t* lineFeeds = nullptr;  // marks of the window's LF
	const char* bytes = nullptr;               // the window
	std::size_t size = 0;
	bool last = false;
	std::int64_t line = 1;  // the input line the current piece is on
	std::size_t run = 0;    // kept bytes from here on are not written yet
	bool wrote = false;     // output went out since the last error check
	// Span tags of another form are looked at only for a caller that asks
	// whether the copy may hold other language spans.
	bool noteOtherSpans = false;
	std::size_t spanEnd = 0;  // the end of the last other span tag read whole
	// The last other span tag read whole and found without lang, whose
	// bytes a tag the same needs no second reading for: 0 bytes for none.
	std::size_t lastSpanAt = 0;
	std::size_t lastSpanSize = 0;
};

int ScanPieces(Scan* scan);
int ScanPiecesFrom(Scan* scan, std::size_t* at);
void ReadOnAndMark(Scan* scan, std::size_t used);
void WriteRunTo(Scan* scan, std::size_t end);
std::size_t PieceEnd(const Scan* scan, std::size_t start);
int ScanPiece(Scan* scan, std::size_t start, std::size_t end);
TagKind ClassifyTag(const char* at, std::size_t left);
int StopAt(Scan* scan, std::size_t end);
bool EndsInCrLfToBe(const Scan* scan, std::size_t start, std::size_t end);
char* CopyLastRun(const char* from, std::size_t n, bool crLf, char* to);
void WriteRunWithLineEnd(Scan* scan, std::size_t end);
void NoteOtherSpan(Scan* scan, std::size_t at);
bool EndsInSpanStart(const char* bytes, std::size_t kept, std::size_t at);

}  // namespace

int StripSpans(BlockReader* input, BlockWriter* output, LineEnds lineEnds, std::int64_t* removedCount,
    StripStop* stop)
{
	StripStop unasked;
	Scan scan{.stop = stop != nullptr ? stop : &unasked, .noteOtherSpans = stop != nullptr};
	*scan.stop = StripStop{.line = 0, .cause = kStopNone, .otherSpanForm = false};
	if (!StartScan(&scan.core, input, output, lineEnds, removedCount, 2))
		return kStripOutOfMemory;
	scan.lessThans = MarkRow(&scan.core, kLessThanRow);
	scan.lineFeeds = MarkRow(&scan.core, kLineFeedRow);
	int result = ScanPieces(&scan);
	FreeLevels(&scan.levels);
	EndScan(&scan.core);
	return result;
}

std::size_t FindTagEnd(const char* tag, std::size_t length, std::size_t matched)
{
	std::size_t from = matched < length ? matched : length;
	return from + FindDelimiter(tag + from, length - from, '>');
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

// Scans the pieces from *at on; *at is where the next piece begins. The
// pieces before a failing one went well: their bytes go out.
int ScanPiecesFrom(Scan* scan, std::size_t* at)
{
	for (;;) {
		if (scan->size - *at < kLongestRawPiece && !scan->last) {
			WriteRunTo(scan, *at);
			if (BlockWriterError(scan->core.output) != 0)
				return RunResult(&scan->core, 0);
			ReadOnAndMark(scan, *at);
			scan->spanEnd = scan->spanEnd > *at ? scan->spanEnd - *at : 0;
			scan->lastSpanSize = 0;
			*at = 0;
			scan->run = 0;
		}
		if (*at == scan->size)
			break;
		std::size_t start = *at;
		std::size_t end = PieceEnd(scan, start);
		int failure = ScanPiece(scan, start, end);
		*at = end;
		if (failure != 0) {
			WriteRunTo(scan, start);
			return RunResult(&scan->core, failure);
		}
		if (scan->bytes[end - 1] == '\n')
			++scan->line;
		if (scan->wrote) {
			scan->wrote = false;
			if (BlockWriterError(scan->core.output) != 0)
				return RunResult(&scan->core, 0);
		}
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
	MarkBytes(scan->bytes, scan->size, '<', '\n', MarkRow(&scan->core, kLessThanRow),
	    MarkRow(&scan->core, kLineFeedRow));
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

// Scans the piece [start, end) of the window. A piece without a cut only
// lengthens the run held back; the first cut writes the run out to the
// piece's start, and the piece then goes out on its own, reserved and
// committed whole, so a piece that fails leaves nothing.
int ScanPiece(Scan* scan, std::size_t start, std::size_t end)
{
	char* out = nullptr;
	const char* bytes = scan->bytes;
	SpanLevels* levels = &scan->levels;
	std::size_t kept = start;
	std::size_t at = start;
	while ((at = NextMark(scan->lessThans, at, end)) < end) {
		std::size_t left = end - at;
		TagKind tag = ClassifyTag(bytes + at, left);
		if (tag == kNoSpanTag) {
			++at;
		} else if (tag == kOtherSpanTag) {
			if (scan->noteOtherSpans && left > 5 && IsTagSpace(bytes[at + 5]))
				NoteOtherSpan(scan, at);
			++at;
			if (!PushLevel(levels, kKeepLevel))
				return kStripOutOfMemory;
		} else if (tag == kClosingTag && !InDropLevel(levels)) {
			at += left < 6 ? left : 6;
			CloseLevel(levels);
		} else {
			std::size_t close = FindTagEnd(bytes + at, left, tag == kLanguageTag ? 11 : 6);
			if (close == left)
				return StopAt(scan, end);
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
			at += close + 1;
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

// The most of a span tag of another form read to find its end.
constexpr std::size_t kSpanReach = 4 * kLongestRawPiece;

// A span tag of another form at at, with whitespace after its name: read
// whole over the ends of its pieces, as the whole-tag scan reads it, up to
// kSpanReach bytes; one that goes on for longer is taken as one with lang.
// Pages repeat their span tags, as editors write the same style again.
void NoteOtherSpan(Scan* scan, std::size_t at)
{
	if (scan->stop->otherSpanForm)
		return;
	std::size_t reach = scan->size - at < kSpanReach ? scan->size - at : kSpanReach;
	std::size_t tagEnd = scan->lastSpanSize;
	if (tagEnd == 0 || tagEnd > reach ||
	    std::memcmp(scan->bytes + at, scan->bytes + scan->lastSpanAt, tagEnd) != 0) {
		if (MayBeLanguageSpan(scan->bytes + at, reach, &tagEnd)) {
			scan->stop->otherSpanForm = true;
			return;
		}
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
	unsigned char folded = last | 0x20;
	if (last != '<' && folded != 's' && folded != 'p' && folded != 'a' && folded != 'n')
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
TagKind ClassifyTag(const char* at, std::size_t left)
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

int StopAt(Scan* scan, std::size_t end)
{
	// A piece cut short by a failed read ends where the disk failed, not
	// where the page does: that is the read's error, not a tag left open.
	bool cutByFailure = end == scan->size && scan->last && scan->bytes[end - 1] != '\n';
	if (cutByFailure && BlockReaderError(scan->core.input) != 0)
		return BlockReaderError(scan->core.input);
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

}  // namespace
