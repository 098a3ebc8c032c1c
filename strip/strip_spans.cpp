// The scan keeps one level per open span. Levels live on an explicit stack
// rather than the call stack, so no page can nest deeply enough to crash.
#include "strip/strip_spans.h"

#include <cstdlib>
#include <cstring>

#include "platform/text_stream.h"
#include "strip/byte_text.h"

namespace {

constexpr std::size_t kLineBufferSize = 4097;
constexpr std::size_t kLineReadSize = 4096;  // a read takes at most 4,095 bytes

// One buffer for the whole program, reused by every run.
char gLineBuffer[kLineBufferSize];

enum LevelMode : unsigned char { kKeep, kDrop };

// The open nested levels; the outermost level is implied by depth 0.
struct LevelStack {
	unsigned char* modes;
	std::size_t depth;
	std::size_t capacity;
};

bool PushLevel(LevelStack* stack, LevelMode mode)
{
	if (stack->depth == stack->capacity) {
		std::size_t grown = stack->capacity ? stack->capacity * 2 : 64;
		void* modes = std::realloc(stack->modes, grown);
		if (modes == nullptr)
			return false;
		stack->modes = static_cast<unsigned char*>(modes);
		stack->capacity = grown;
	}
	stack->modes[stack->depth++] = mode;
	return true;
}

// Moves n bytes at the scan position into the held text.
void KeepBytes(HeldPiece* piece, std::size_t n)
{
	if (piece->kept != piece->scan) {
		char* to = piece->bytes + piece->kept;
		const char* from = piece->bytes + piece->scan;
		// Most runs between tags are short; a call costs more than the copy.
		if (n < 16) {
			for (std::size_t i = 0; i < n; ++i)
				to[i] = from[i];
		} else {
			std::memmove(to, from, n);
		}
	}
	piece->kept += n;
	piece->scan += n;
}

// Keeps a closing tag's 6 bytes, or what is left of the piece.
void KeepClosingTag(HeldPiece* piece)
{
	std::size_t left = piece->length - piece->scan;
	KeepBytes(piece, left < 6 ? left : 6);
}

// Keeps every byte up to the next '<', where the next tag may begin.
void KeepText(HeldPiece* piece)
{
	const char* at = piece->bytes + piece->scan;
	std::size_t left = piece->length - piece->scan;
	if (left > 1 && at[1] == '<') {
		KeepBytes(piece, 1);
		return;
	}
	const void* lt = std::memchr(at + 1, '<', left - 1);
	std::size_t n = lt ? static_cast<std::size_t>(static_cast<const char*>(lt) - at) : left;
	KeepBytes(piece, n);
}

// CutTag for a tag whose first matched bytes are known: they hold no '>'
// and no lead byte, so the search, which would step over them one by one,
// starts behind them.
int CutTagPast(HeldPiece* piece, std::size_t matched)
{
	std::size_t left = piece->length - piece->scan;
	std::size_t from = matched < left ? matched : left;
	std::size_t end = from + FindDelimiter(piece->bytes + piece->scan + from, left - from, '>');
	if (end == left)
		return kStripTagUnended;
	piece->scan += end + 1;
	return 0;
}

enum TagKind : unsigned char { kNoSpanTag, kLanguageTag, kClosingTag, kOtherSpanTag };

// Byte k of a tag that begins at at, with left bytes held from there,
// compared with a pattern byte as the prefix test does: a text that ends
// first matches. c | 0x20 folds a capital to its small letter; only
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
// shapes, and the shared "<span" decides between the other two.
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

// Writes the held text and reads the next piece. Returns 0 with a new
// piece, 1 at the end of input, or an error code.
int NextPiece(HeldPiece* piece, TextStream* input, TextStream* output)
{
	// The held text is a piece with bytes taken out: an LF only at its end.
	WriteTextLine(output, piece->bytes, piece->kept);
	int error = TextStreamError(output);
	if (error != 0)
		return error;
	std::size_t got = ReadTextLine(input, piece->bytes, kLineReadSize);
	piece->bytes[got] = '\0';
	piece->bytes[kLineBufferSize - 1] = '\0';
	piece->length = got;
	piece->scan = 0;
	piece->kept = 0;
	if (got > 0)
		return 0;
	// A read error is no end of input: the copy would be cut short.
	error = TextStreamError(input);
	return error != 0 ? error : 1;
}

int ScanLevels(HeldPiece* piece, LevelStack* levels, TextStream* input,
    TextStream* output, std::int64_t* removedCount)
{
	for (;;) {
		if (piece->scan == piece->length) {
			int next = NextPiece(piece, input, output);
			if (next == 1)
				return 0;
			if (next != 0)
				return next;
			continue;
		}
		const char* at = piece->bytes + piece->scan;
		std::size_t left = piece->length - piece->scan;
		TagKind tag = *at == '<' ? ClassifyTag(at, left) : kNoSpanTag;
		if (tag == kNoSpanTag) {
			KeepText(piece);
		} else if (tag == kLanguageTag) {
			if (CutTagPast(piece, 11) != 0)
				return kStripTagUnended;
			++*removedCount;
			if (!PushLevel(levels, kDrop))
				return kStripTooDeep;
		} else if (tag == kClosingTag) {
			if (levels->depth > 0 && levels->modes[levels->depth - 1] == kDrop) {
				if (CutTagPast(piece, 6) != 0)
					return kStripTagUnended;
			} else {
				KeepClosingTag(piece);
			}
			if (levels->depth > 0)
				--levels->depth;
		} else {
			KeepBytes(piece, 1);
			if (!PushLevel(levels, kKeep))
				return kStripTooDeep;
		}
	}
}

}  // namespace

int CutTag(HeldPiece* piece)
{
	return CutTagPast(piece, 0);
}

int StripSpans(TextStream* input, TextStream* output, std::int64_t* removedCount)
{
	gLineBuffer[0] = '\0';
	HeldPiece piece{gLineBuffer, 0, 0, 0};
	LevelStack levels{nullptr, 0, 0};
	int result = ScanLevels(&piece, &levels, input, output, removedCount);
	std::free(levels.modes);
	return result;
}
