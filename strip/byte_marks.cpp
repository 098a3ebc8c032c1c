// Marks are made 64 bytes to a word. The scalar way is the reference; the
// vector ways compare 16 or 32 bytes at once and gather the results with
// a move-mask, which is what makes a pass over the input cheap.
#include "strip/byte_marks.h"

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(_M_X64))
#define QUELLMARK_X86_64 1
#include <immintrin.h>
#endif

namespace {

using MarkFunction = void (*)(const char*, std::size_t, char, char, std::uint64_t*, std::uint64_t*);

// The bytes of one word of marks, at most 64, one at a time.
void MarkWordScalar(const char* bytes, std::size_t n, char first, char second,
    std::uint64_t* firstWord, std::uint64_t* secondWord)
{
	std::uint64_t a = 0;
	std::uint64_t b = 0;
	for (std::size_t i = 0; i < n; ++i) {
		a |= std::uint64_t{bytes[i] == first} << i;
		b |= std::uint64_t{bytes[i] == second} << i;
	}
	*firstWord = a;
	*secondWord = b;
}

// Eight bits, one per byte of word that equals the byte repeated in
// pattern: exact, with no carry from one byte into the next.
inline std::uint64_t EqualBytes(std::uint64_t word, std::uint64_t pattern)
{
	const std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
	std::uint64_t t = word ^ pattern;
	std::uint64_t zero = ~(((t & low7) + low7) | t | low7);  // 0x80 where t's byte is 0
	return ((zero >> 7) * 0x0102040810204080ull) >> 56;
}

// Eight bytes at a time in plain integers; bytes are taken in memory
// order whatever the processor's byte order.
void MarkScalar(const char* bytes, std::size_t size, char first, char second,
    std::uint64_t* firstMarks, std::uint64_t* secondMarks)
{
	const std::uint64_t ones = 0x0101010101010101ull;
	const std::uint64_t pa = ones * static_cast<unsigned char>(first);
	const std::uint64_t pb = ones * static_cast<unsigned char>(second);
	std::size_t at = 0;
	std::size_t word = 0;
	for (; size - at >= 64; at += 64, ++word) {
		std::uint64_t fa = 0;
		std::uint64_t fb = 0;
		for (int k = 0; k < 8; ++k) {
			const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes + at + 8 * k);
			std::uint64_t w = 0;
			for (int i = 0; i < 8; ++i)
				w |= std::uint64_t{p[i]} << (8 * i);
			fa |= EqualBytes(w, pa) << (8 * k);
			fb |= EqualBytes(w, pb) << (8 * k);
		}
		firstMarks[word] = fa;
		secondMarks[word] = fb;
	}
	if (at < size)
		MarkWordScalar(bytes + at, size - at, first, second, firstMarks + word, secondMarks + word);
}

#ifdef QUELLMARK_X86_64

// The last word, shorter than 64 bytes, goes the scalar way: no read
// passes the end of the input.
void MarkSse2(const char* bytes, std::size_t size, char first, char second,
    std::uint64_t* firstMarks, std::uint64_t* secondMarks)
{
	const __m128i a = _mm_set1_epi8(first);
	const __m128i b = _mm_set1_epi8(second);
	std::size_t at = 0;
	std::size_t word = 0;
	for (; size - at >= 64; at += 64, ++word) {
		std::uint64_t fa = 0;
		std::uint64_t fb = 0;
		for (int k = 0; k < 4; ++k) {
			__m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at + 16 * k));
			auto ma = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, a)));
			auto mb = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, b)));
			fa |= std::uint64_t{ma} << (16 * k);
			fb |= std::uint64_t{mb} << (16 * k);
		}
		firstMarks[word] = fa;
		secondMarks[word] = fb;
	}
	if (at < size)
		MarkWordScalar(bytes + at, size - at, first, second, firstMarks + word, secondMarks + word);
}

__attribute__((target("avx2"))) void MarkAvx2(const char* bytes, std::size_t size, char first,
    char second, std::uint64_t* firstMarks, std::uint64_t* secondMarks)
{
	const __m256i a = _mm256_set1_epi8(first);
	const __m256i b = _mm256_set1_epi8(second);
	std::size_t at = 0;
	std::size_t word = 0;
	for (; size - at >= 64; at += 64, ++word) {
		__m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at));
		__m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at + 32));
		auto al = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, a)));
		auto ah = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, a)));
		auto bl = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, b)));
		auto bh = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, b)));
		firstMarks[word] = std::uint64_t{al} | std::uint64_t{ah} << 32;
		secondMarks[word] = std::uint64_t{bl} | std::uint64_t{bh} << 32;
	}
	if (at < size)
		MarkWordScalar(bytes + at, size - at, first, second, firstMarks + word, secondMarks + word);
}

bool HasAvx2()
{
	__builtin_cpu_init();
	return __builtin_cpu_supports("avx2");
}

#endif

MarkFunction FunctionFor(MarkPath path)
{
	switch (path) {
	case kMarkScalar:
		return MarkScalar;
#ifdef QUELLMARK_X86_64
	case kMarkSse2:
		return MarkSse2;
	case kMarkAvx2:
		return HasAvx2() ? MarkAvx2 : nullptr;
	case kMarkBest:
		return HasAvx2() ? MarkAvx2 : MarkSse2;
#else
	case kMarkBest:
		return MarkScalar;
#endif
	default:
		return nullptr;
	}
}

MarkPath PathOf(MarkFunction function)
{
#ifdef QUELLMARK_X86_64
	if (function == MarkAvx2)
		return kMarkAvx2;
	if (function == MarkSse2)
		return kMarkSse2;
#endif
	return kMarkScalar;
}

MarkFunction gMark = FunctionFor(kMarkBest);

}  // namespace

bool UseMarkPath(MarkPath path)
{
	MarkFunction function = FunctionFor(path);
	if (function == nullptr)
		return false;
	gMark = function;
	return true;
}

MarkPath CurrentMarkPath()
{
	return PathOf(gMark);
}

void MarkBytes(const char* bytes, std::size_t size, char first, char second,
    std::uint64_t* firstMarks, std::uint64_t* secondMarks)
{
	gMark(bytes, size, first, second, firstMarks, secondMarks);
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
