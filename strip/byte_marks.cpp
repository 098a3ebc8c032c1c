// Marks are made 64 bytes to a word. The scalar way is the reference; the
// vector ways compare 16 or 32 bytes at once and gather the results with
// a move-mask, which is what makes a pass over the input cheap.
#include "strip/byte_marks.h"

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(_M_X64))
#define QUELLMARK_X86_64 1
#include <immintrin.h>
#endif

namespace {

// The rows MarkTagStarts makes, and whether bare LFs are events.
struct TagStartRows {
	std::uint64_t* events;
	std::uint64_t* lineFeeds;
	bool bare;
};

using TagStartFunction = void (*)(const char*, std::size_t, const TagStartRows&);

// The ways of a path: the scans' marks.
struct MarkFunctions {
	TagStartFunction tagStarts;
};

MarkFunctions FunctionsFor(MarkPath path);
MarkPath PathOf(TagStartFunction function);
MarkFunctions& CurrentFunctions();

}  // namespace

bool UseMarkPath(MarkPath path)
{
	MarkFunctions functions = FunctionsFor(path);
	if (functions.tagStarts == nullptr)
		return false;
	CurrentFunctions() = functions;
	return true;
}

MarkPath CurrentMarkPath()
{
	return PathOf(CurrentFunctions().tagStarts);
}

void MarkTagStarts(const char* bytes, std::size_t size, std::uint64_t* events, std::uint64_t* lineFeeds,
    bool bareLineFeeds)
{
	CurrentFunctions().tagStarts(bytes, size, TagStartRows{events, lineFeeds, bareLineFeeds});
}

namespace {

// The bits of a word of marks are counted by count; the words between
// the first and the last are counted whole. Each caller is the loop
// itself, so that the count it is built with stands in line.
#define QUELLMARK_COUNT_BITS(count)                                                        \
	if (from >= to)                                                                          \
		return 0;                                                                            \
	std::size_t first = from / 64;                                                           \
	std::size_t last = (to - 1) / 64;                                                        \
	std::uint64_t head = marks[first] & (~std::uint64_t{0} << (from % 64));                  \
	std::uint64_t tailMask = ~std::uint64_t{0} >> (63 - (to - 1) % 64);                      \
	if (first == last)                                                                       \
		return static_cast<std::size_t>(count(head & tailMask));                             \
	std::size_t n = static_cast<std::size_t>(count(head)) +                                  \
	    static_cast<std::size_t>(count(marks[last] & tailMask));                             \
	for (std::size_t w = first + 1; w < last; ++w)                                           \
		n += static_cast<std::size_t>(count(marks[w]));                                      \
	return n

std::size_t CountMarksPlain(const std::uint64_t* marks, std::size_t from, std::size_t to)
{
	QUELLMARK_COUNT_BITS(std::popcount);
}

#ifdef QUELLMARK_X86_64
// Without the processor's own count, a count of bits is a call per word.
__attribute__((target("popcnt"))) std::size_t CountMarksPopcnt(const std::uint64_t* marks, std::size_t from,
    std::size_t to)
{
	QUELLMARK_COUNT_BITS(__builtin_popcountll);
}
#endif

#undef QUELLMARK_COUNT_BITS

using CountFunction = std::size_t (*)(const std::uint64_t*, std::size_t, std::size_t);

CountFunction FastestCount()
{
#ifdef QUELLMARK_X86_64
	__builtin_cpu_init();
	if (__builtin_cpu_supports("popcnt"))
		return CountMarksPopcnt;
#endif
	return CountMarksPlain;
}

}  // namespace

std::size_t CountMarks(const std::uint64_t* marks, std::size_t from, std::size_t to)
{
	static const CountFunction count = FastestCount();
	return count(marks, from, to);
}

const char* MarkPathName(MarkPath path)
{
	switch (path) {
	case kMarkScalar:
		return "scalar";
	case kMarkSse2:
		return "SSE2";
	case kMarkAvx2:
		return "AVX2";
	default:
		return "best";
	}
}

namespace {

// The path every call that marks bytes takes, the fastest one until told
// otherwise.
MarkFunctions& CurrentFunctions()
{
	static MarkFunctions current = FunctionsFor(kMarkBest);
	return current;
}

// The low bits of the eight bytes of word, each 0 or 1, as eight bits.
inline std::uint64_t GatherLowBits(std::uint64_t word)
{
	return (word * 0x0102040810204080ull) >> 56;
}

// Eight bits, one per byte of word that equals the byte repeated in
// pattern: exact, with no carry from one byte into the next.
inline std::uint64_t EqualBytes(std::uint64_t word, std::uint64_t pattern)
{
	const std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
	std::uint64_t t = word ^ pattern;
	std::uint64_t zero = ~(((t & low7) + low7) | t | low7);  // 0x80 where t's byte is 0
	return GatherLowBits(zero >> 7);
}

// An LF is bare when the byte before it, in this word or (carry) the
// last one, is no CR.
inline void StoreTagStartWord(const TagStartRows& rows, std::size_t word, std::uint64_t tags,
    std::uint64_t lineFeeds, std::uint64_t returns, std::uint64_t carry)
{
	rows.events[word] = rows.bare ? tags | (lineFeeds & ~((returns << 1) | carry)) : tags;
	rows.lineFeeds[word] = lineFeeds;
}

inline bool IsLetterS(unsigned char c)
{
	return (c | 0x20) == 's';
}

// Whether the '<' at bytes[i] can begin a span tag: "<s", "<S", "</s",
// "</S", or a prefix of them that the end of the bytes cuts.
inline bool BeginsTagStart(const unsigned char* bytes, std::size_t i, std::size_t size)
{
	if (i + 1 == size || IsLetterS(bytes[i + 1]))
		return true;
	return bytes[i + 1] == '/' && (i + 2 == size || IsLetterS(bytes[i + 2]));
}

// The line scan's marks of the bytes [at, size), one byte at a time, a
// word after the other; carry is the CR bit of the byte before at.
void TagStartTail(const char* bytes, std::size_t at, std::size_t size, const TagStartRows& rows,
    std::uint64_t carry)
{
	const auto* raw = reinterpret_cast<const unsigned char*>(bytes);
	for (; at < size; at += 64) {
		std::uint64_t tags = 0, lineFeeds = 0, returns = 0;
		for (std::size_t i = 0; at + i < size && i < 64; ++i) {
			unsigned char c = raw[at + i];
			tags |= std::uint64_t{c == '<' && BeginsTagStart(raw, at + i, size)} << i;
			lineFeeds |= std::uint64_t{c == '\n'} << i;
			returns |= std::uint64_t{c == '\r'} << i;
		}
		StoreTagStartWord(rows, at / 64, tags, lineFeeds, returns, carry);
		carry = returns >> 63;
	}
}

// The '<' marks of a word are kept where the next two bytes allow a tag:
// the bytes after a word's last byte are the next word's first, so the
// word loops read two bytes ahead and stop 66 bytes short.
void TagStartsScalar(const char* bytes, std::size_t size, const TagStartRows& rows)
{
	const std::uint64_t ones = 0x0101010101010101ull;
	std::size_t at = 0;
	std::uint64_t carry = 0;
	for (; size - at > 65; at += 64) {
		std::uint64_t lessThans = 0, follows = 0, lineFeeds = 0, returns = 0;
		for (int k = 0; k < 8; ++k) {
			const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes + at + 8 * k);
			std::uint64_t w = 0, next = 0, after = 0;
			for (int i = 0; i < 8; ++i) {
				w |= std::uint64_t{p[i]} << (8 * i);
				next |= std::uint64_t{p[i + 1]} << (8 * i);
				after |= std::uint64_t{p[i + 2]} << (8 * i);
			}
			lessThans |= EqualBytes(w, ones * '<') << (8 * k);
			std::uint64_t letterS = EqualBytes(next | ones * 0x20, ones * 's');
			std::uint64_t closing = EqualBytes(next, ones * '/') & EqualBytes(after | ones * 0x20, ones * 's');
			follows |= (letterS | closing) << (8 * k);
			lineFeeds |= EqualBytes(w, ones * '\n') << (8 * k);
			returns |= EqualBytes(w, ones * '\r') << (8 * k);
		}
		StoreTagStartWord(rows, at / 64, lessThans & follows, lineFeeds, returns, carry);
		carry = returns >> 63;
	}
	TagStartTail(bytes, at, size, rows, carry);
}

#ifdef QUELLMARK_X86_64

__attribute__((target("avx2"))) inline std::uint64_t Mask64(__m256i low, __m256i high)
{
	return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(low))} |
	    std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
}

void TagStartsSse2(const char* bytes, std::size_t size, const TagStartRows& rows)
{
	const __m128i lessThan = _mm_set1_epi8('<');
	const __m128i lowerS = _mm_set1_epi8('s');
	const __m128i slash = _mm_set1_epi8('/');
	const __m128i caseBit = _mm_set1_epi8(0x20);
	const __m128i lineFeed = _mm_set1_epi8('\n');
	const __m128i carriageReturn = _mm_set1_epi8('\r');
	std::size_t at = 0;
	std::uint64_t carry = 0;
	for (; size - at > 65; at += 64) {
		std::uint64_t tags = 0, lineFeeds = 0, returns = 0;
		for (int k = 0; k < 4; ++k) {
			__m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at + 16 * k));
			__m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at + 16 * k + 1));
			__m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at + 16 * k + 2));
			__m128i closing = _mm_and_si128(_mm_cmpeq_epi8(next, slash),
			    _mm_cmpeq_epi8(_mm_or_si128(after, caseBit), lowerS));
			__m128i follows = _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(next, caseBit), lowerS), closing);
			__m128i tag = _mm_and_si128(_mm_cmpeq_epi8(v, lessThan), follows);
			tags |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(tag))} << (16 * k);
			lineFeeds |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lineFeed)))}
			    << (16 * k);
			returns |= std::uint64_t{static_cast<std::uint16_t>(
			               _mm_movemask_epi8(_mm_cmpeq_epi8(v, carriageReturn)))}
			    << (16 * k);
		}
		StoreTagStartWord(rows, at / 64, tags, lineFeeds, returns, carry);
		carry = returns >> 63;
	}
	TagStartTail(bytes, at, size, rows, carry);
}

__attribute__((target("avx2"))) inline __m256i TagStartBytes(const char* at)
{
	__m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
	__m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
	__m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 2));
	const __m256i caseBit = _mm256_set1_epi8(0x20);
	const __m256i lowerS = _mm256_set1_epi8('s');
	__m256i closing = _mm256_and_si256(_mm256_cmpeq_epi8(next, _mm256_set1_epi8('/')),
	    _mm256_cmpeq_epi8(_mm256_or_si256(after, caseBit), lowerS));
	__m256i follows = _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_or_si256(next, caseBit), lowerS), closing);
	return _mm256_and_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('<')), follows);
}

__attribute__((target("avx2"))) void TagStartsAvx2(const char* bytes, std::size_t size, const TagStartRows& rows)
{
	const __m256i lineFeed = _mm256_set1_epi8('\n');
	const __m256i carriageReturn = _mm256_set1_epi8('\r');
	std::size_t at = 0;
	std::uint64_t carry = 0;
	for (; size - at > 65; at += 64) {
		__m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at));
		__m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at + 32));
		std::size_t word = at / 64;
		std::uint64_t tags = Mask64(TagStartBytes(bytes + at), TagStartBytes(bytes + at + 32));
		std::uint64_t lineFeeds = Mask64(_mm256_cmpeq_epi8(low, lineFeed), _mm256_cmpeq_epi8(high, lineFeed));
		rows.lineFeeds[word] = lineFeeds;
		if (rows.bare) {
			std::uint64_t returns =
			    Mask64(_mm256_cmpeq_epi8(low, carriageReturn), _mm256_cmpeq_epi8(high, carriageReturn));
			tags |= lineFeeds & ~((returns << 1) | carry);
			carry = returns >> 63;
		}
		rows.events[word] = tags;
	}
	TagStartTail(bytes, at, size, rows, carry);
}

bool HasAvx2()
{
	__builtin_cpu_init();
	return __builtin_cpu_supports("avx2");
}

#endif

MarkFunctions FunctionsFor(MarkPath path)
{
	switch (path) {
	case kMarkScalar:
		return {TagStartsScalar};
#ifdef QUELLMARK_X86_64
	case kMarkSse2:
		return {TagStartsSse2};
	case kMarkAvx2:
		return HasAvx2() ? MarkFunctions{TagStartsAvx2} : MarkFunctions{nullptr};
	case kMarkBest:
		return HasAvx2() ? FunctionsFor(kMarkAvx2) : FunctionsFor(kMarkSse2);
#else
	case kMarkBest:
		return FunctionsFor(kMarkScalar);
#endif
	default:
		return {nullptr};
	}
}

MarkPath PathOf(TagStartFunction function)
{
#ifdef QUELLMARK_X86_64
	if (function == TagStartsAvx2)
		return kMarkAvx2;
	if (function == TagStartsSse2)
		return kMarkSse2;
#endif
	return kMarkScalar;
}

}  // namespace
