// The scan works on the raw bytes in the reader's window. One pass marks
// every '<' and LF of the window; the scan then goes from mark to mark.
// A piece is what one text-mode line read of 4,096 would give, found on
// the raw bytes (a CR LF is one text byte), so the scan sees the same
// pieces, tags and piece ends as a line-by-line scan of text would. Cuts
// leave bytes where they are: the kept runs between them are copied once,
// from the window straight into the output block. A run goes on over the
// pieces that cut nothing, so most pieces cost no copy of their own: only
// a cut, a bare LF, the end of the window or a failure writes it out.
//
// Levels live on an explicit stack rather than the call stack, so no page
// can nest deeply enough to crash.
#include "strip/strip_spans.h"

#include <cstdlib>
#include <cstring>

#include "strip/block_reader.h"
#include "strip/block_writer.h"
#include "strip/byte_marks.h"
#include "strip/byte_text.h"
#include "strip/run_buffers.h"
#include "strip/span_levels.h"

namespace {

enum TagKind : unsigned char { kNoSpanTag, kLanguageTag, kClosingTag, kOtherSpanTag };

// Byte k of a tag that begins at at, with left bytes in its piece from
// there, compared with a pattern byte as the prefix test does: a piece that
// ends first matches. c | 0x20 folds a capital to its small letter; only
// letters may be compared that way, as it folds some other bytes too.
inline bool HasLetter(const char* at, std::size_t left, std::size_t k, char lower)
{
	return k >= left || (static_cast<unsigned char>(at[k]) | 0x20) == static_cast<unsigned char>(lower);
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

struct Scan {
	BlockReader* input;
	BlockWriter* output;
	std::int64_t* removed;
	SpanLevels levels;
	std::uint64_t* lessThans;  // marks of the window's '<'
	std::uint64_t* lineFeeds;  // marks of the window's LF
	const char* bytes;         // the window
	std::size_t size;
	bool last;
	std::int64_t line;  // the input line the current piece is on
	std::size_t run;    // kept bytes from here on are not written yet
	bool wrote;         // output went out since the last error check
};

// Writes the kept bytes held back, up to end.
void WriteRunTo(Scan* scan, std::size_t end)
{
	if (end > scan->run) {
		WriteOutput(scan->output, scan->bytes + scan->run, end - scan->run);
		scan->wrote = true;
	}
	scan->run = end;
}

void ReadOnAndMark(Scan* scan, std::size_t used)
{
	RawWindow window = ReadOn(scan->input, used);
	scan->bytes = window.bytes;
	scan->size = window.size;
	scan->last = window.last;
	MarkBytes(scan->bytes, scan->size, '<', '\n', scan->lessThans, scan->lineFeeds);
}

// Copies a piece's last kept run, the LF at its end as CR LF.
char* CopyLastRun(const char* from, std::size_t n, bool bareLineFeed, char* to)
{
	if (!bareLineFeed) {
		std::memcpy(to, from, n);
		return to + n;
	}
	std::memcpy(to, from, n - 1);
	to[n - 1] = '\r';
	to[n] = '\n';
	return to + n + 1;
}

int StopAt(Scan* scan, std::size_t end, StripStop* stop)
{
	// A piece cut short by a failed read ends where the disk failed, not
	// where the page does: that is the read's error, not a tag left open.
	bool cutByFailure = end == scan->size && scan->last && scan->bytes[end - 1] != '\n';
	if (cutByFailure && BlockReaderError(scan->input) != 0)
		return BlockReaderError(scan->input);
	if (stop != nullptr) {
		stop->line = scan->line;
		if (scan->bytes[end - 1] == '\n')
			stop->cause = kStopTagPastLine;
		else if (end == scan->size && scan->last)
			stop->cause = kStopTagAtInputEnd;
		else
			stop->cause = kStopTagInLongLine;
	}
	return kStripTagUnended;
}

// Writes the run held back up to end, its last byte a bare LF that goes
// out as CR LF. A run of one piece takes one copy, as a page of bare LFs
// makes one at every line end.
void WriteRunAsText(Scan* scan, std::size_t end)
{
	std::size_t n = end - scan->run;
	if (n <= kLongestRawPiece) {
		char* out = ReserveOutput(scan->output, n + 1);
		CommitOutput(scan->output, CopyLastRun(scan->bytes + scan->run, n, true, out));
		scan->run = end;
		scan->wrote = true;
		return;
	}
	WriteRunTo(scan, end - 1);
	WriteOutput(scan->output, "\r", 1);
}

// Scans the piece [start, end) of the window. A piece without a cut only
// lengthens the run held back; the first cut writes the run out to the
// piece's start, and the piece then goes out on its own, reserved and
// committed whole, so a piece that fails leaves nothing.
int ScanPiece(Scan* scan, std::size_t start, std::size_t end, StripStop* stop)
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
			++at;
			if (!PushLevel(levels, kKeepLevel))
				return kStripOutOfMemory;
		} else if (tag == kClosingTag && !InDropLevel(levels)) {
			at += left < 6 ? left : 6;
			CloseLevel(levels);
		} else {
			std::size_t close = FindTagEnd(bytes + at, left, 0, tag == kLanguageTag ? 11 : 6);
			if (close == left)
				return StopAt(scan, end, stop);
			if (out == nullptr) {
				WriteRunTo(scan, start);
				out = ReserveOutput(scan->output, kLongestRawPiece + 1);
				scan->wrote = true;
			}
			std::memcpy(out, bytes + kept, at - kept);
			out += at - kept;
			at += close + 1;
			kept = at;
			if (tag == kClosingTag) {
				CloseLevel(levels);
			} else {
				++*scan->removed;
				if (!PushLevel(levels, kDropLevel))
					return kStripOutOfMemory;
			}
		}
	}
	bool bareLineFeed = bytes[end - 1] == '\n' && (end - 1 == start || bytes[end - 2] != '\r');
	if (out != nullptr) {
		out = CopyLastRun(bytes + kept, end - kept, bareLineFeed, out);
		CommitOutput(scan->output, out);
		scan->run = end;
	} else if (bareLineFeed) {
		WriteRunAsText(scan, end);
	}
	return 0;
}

// The pieces before a failing one went well: their bytes go out, and a
// write error among them is what the run reports, as it came first.
int FailPiece(Scan* scan, std::size_t start, int result)
{
	WriteRunTo(scan, start);
	int error = BlockWriterError(scan->output);
	return error != 0 ? error : result;
}

// Scans the pieces from *at on; *at is where the next piece begins.
int ScanPiecesFrom(Scan* scan, std::size_t* at, StripStop* stop)
{
	for (;;) {
		if (scan->size - *at < kLongestRawPiece && !scan->last) {
			WriteRunTo(scan, *at);
			if (BlockWriterError(scan->output) != 0)
				return BlockWriterError(scan->output);
			ReadOnAndMark(scan, *at);
			*at = 0;
			scan->run = 0;
		}
		if (*at == scan->size)
			break;
		std::size_t start = *at;
		std::size_t held = scan->size - start;
		std::size_t reach = held < kLongestRawPiece ? scan->size : start + kLongestRawPiece;
		std::size_t lineFeed = NextMark(scan->lineFeeds, start, reach) - start;
		// Most pieces are lines well short of the limit.
		std::size_t end = start + (lineFeed + 1 < kLongestRawPiece && lineFeed < held
		                                  ? lineFeed + 1
		                                  : RawPieceLength(scan->bytes + start, held, lineFeed));
		int result = ScanPiece(scan, start, end, stop);
		*at = end;
		if (result != 0)
			return FailPiece(scan, start, result);
		if (scan->bytes[end - 1] == '\n')
			++scan->line;
		if (scan->wrote) {
			scan->wrote = false;
			if (BlockWriterError(scan->output) != 0)
				return BlockWriterError(scan->output);
		}
	}
	WriteRunTo(scan, *at);
	if (BlockWriterError(scan->output) != 0)
		return BlockWriterError(scan->output);
	return BlockReaderError(scan->input);
}

// A run that fails gives up the failing piece too, as a line read would
// have taken it: a next run goes on after it.
int ScanPieces(Scan* scan, StripStop* stop)
{
	ReadOnAndMark(scan, 0);
	std::size_t at = 0;
	int result = ScanPiecesFrom(scan, &at, stop);
	GiveUpBytes(scan->input, at);
	return result;
}

}  // namespace

std::size_t FindTagEnd(const char* piece, std::size_t length, std::size_t start, std::size_t matched)
{
	std::size_t left = length - start;
	std::size_t from = matched < left ? matched : left;
	return start + from + FindDelimiter(piece + start + from, left - from, '>');
}

int StripSpans(BlockReader* input, BlockWriter* output, std::int64_t* removedCount, StripStop* stop)
{
	if (stop != nullptr)
		*stop = StripStop{0, kStopNone};
	std::size_t words = MarkWords(WindowCapacity(input));
	std::size_t marksSize = 2 * words * sizeof(std::uint64_t);
	auto* marks = static_cast<std::uint64_t*>(TakeRunBuffer(marksSize));
	if (marks == nullptr)
		return kStripOutOfMemory;
	Scan scan{input, output, removedCount, {nullptr, 0, 0}, marks, marks + words, nullptr, 0, false, 1, 0, false};
	int result = ScanPieces(&scan, stop);
	FreeLevels(&scan.levels);
	GiveBackRunBuffer(marks, marksSize);
	return result;
}
