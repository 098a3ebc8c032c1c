// Lines are compared as small numbers: equal lines get one number. A line
// with no equal in the other text can never pair up, so it is marked at
// once and left out of the search; a page cleaned of bare LFs, whose every
// line changed, then costs no search at all. The search itself finds the
// middle snake of the remaining lines and divides there, so it needs two
// arrays of diagonals and no memory for the paths.
#include "diff/line_diff.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

namespace {

struct Search {
	const int* a;
	const int* b;
	char* deleted;   // by index in a
	char* inserted;  // by index in b
	std::vector<long> forward;   // furthest x on each diagonal, from the start
	std::vector<long> backward;  // furthest x on each diagonal, from the end
	long offset;                 // index of diagonal 0 in both
};

// Where the middle snake splits a range: the range before it and the
// range after it, the snake between them made of equal lines.
struct Split {
	long aEnd, bEnd;      // end of the first part
	long aStart, bStart;  // start of the second part
};

// Myers' middle snake of a[aLo, aHi) and b[bLo, bHi), both not empty and
// with different first and last lines.
Split FindMiddleSnake(Search* s, long aLo, long aHi, long bLo, long bHi)
{
	const long n = aHi - aLo;
	const long m = bHi - bLo;
	const long delta = n - m;
	const bool odd = (delta & 1) != 0;
	long* vf = s->forward.data() + s->offset;
	long* vb = s->backward.data() + s->offset;
	vf[1] = 0;
	vb[1] = 0;
	for (long d = 0; d <= (n + m + 1) / 2; ++d) {
		for (long k = -d; k <= d; k += 2) {
			long x = (k == -d || (k != d && vf[k - 1] < vf[k + 1])) ? vf[k + 1] : vf[k - 1] + 1;
			long y = x - k;
			const long xStart = x;
			const long yStart = y;
			while (x < n && y < m && s->a[aLo + x] == s->b[bLo + y]) {
				++x;
				++y;
			}
			vf[k] = x;
			const long back = delta - k;
			if (odd && back >= -(d - 1) && back <= d - 1 && x + vb[back] >= n)
				return Split{aLo + xStart, bLo + yStart, aLo + x, bLo + y};
		}
		for (long k = -d; k <= d; k += 2) {
			long x = (k == -d || (k != d && vb[k - 1] < vb[k + 1])) ? vb[k + 1] : vb[k - 1] + 1;
			long y = x - k;
			const long xStart = x;
			const long yStart = y;
			while (x < n && y < m && s->a[aHi - 1 - x] == s->b[bHi - 1 - y]) {
				++x;
				++y;
			}
			vb[k] = x;
			const long ahead = delta - k;
			if (!odd && ahead >= -d && ahead <= d && x + vf[ahead] >= n)
				return Split{aHi - x, bHi - y, aHi - xStart, bHi - yStart};
		}
	}
	// Not reached: the two paths meet by d = (n + m + 1) / 2.
	return Split{aHi, bLo, aHi, bHi};
}

void Compare(Search* s, long aLo, long aHi, long bLo, long bHi)
{
	while (aLo < aHi && bLo < bHi && s->a[aLo] == s->b[bLo]) {
		++aLo;
		++bLo;
	}
	while (aLo < aHi && bLo < bHi && s->a[aHi - 1] == s->b[bHi - 1]) {
		--aHi;
		--bHi;
	}
	if (aLo == aHi || bLo == bHi) {
		for (long i = aLo; i < aHi; ++i)
			s->deleted[i] = 1;
		for (long j = bLo; j < bHi; ++j)
			s->inserted[j] = 1;
		return;
	}
	Split split = FindMiddleSnake(s, aLo, aHi, bLo, bHi);
	Compare(s, aLo, split.aEnd, bLo, split.bEnd);
	Compare(s, split.aStart, aHi, split.bStart, bHi);
}

using LineNumbers = std::unordered_map<std::string_view, int>;

std::vector<int> NumberLines(const std::vector<TextLine>& lines, LineNumbers* numbers)
{
	std::vector<int> result;
	result.reserve(lines.size());
	for (const TextLine& line : lines) {
		auto found = numbers->emplace(std::string_view(line.bytes, line.size),
		    static_cast<int>(numbers->size()));
		result.push_back(found.first->second);
	}
	return result;
}

// The lines whose number also occurs in the other text, and where they stand;
// the others are marked in marks.
void KeepShared(const std::vector<int>& lines, const std::vector<char>& inOther,
    std::vector<int>* kept, std::vector<long>* at, std::vector<char>* marks)
{
	for (std::size_t i = 0; i < lines.size(); ++i) {
		if (inOther[lines[i]]) {
			kept->push_back(lines[i]);
			at->push_back(static_cast<long>(i));
		} else {
			(*marks)[i] = 1;
		}
	}
}

std::vector<char> Occurring(const std::vector<int>& lines, std::size_t numbers)
{
	std::vector<char> occurs(numbers, 0);
	for (int line : lines)
		occurs[line] = 1;
	return occurs;
}

}  // namespace

std::vector<TextLine> SplitLines(const char* text, std::size_t size)
{
	std::vector<TextLine> lines;
	std::size_t from = 0;
	while (from < size) {
		const void* lf = std::memchr(text + from, '\n', size - from);
		std::size_t end = lf == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(lf) - text) + 1;
		lines.push_back(TextLine{text + from, end - from});
		from = end;
	}
	return lines;
}

LineEdits DiffLines(const std::vector<TextLine>& a, const std::vector<TextLine>& b)
{
	LineEdits edits{std::vector<char>(a.size(), 0), std::vector<char>(b.size(), 0)};
	LineNumbers numbers;
	numbers.reserve(a.size() + b.size());
	std::vector<int> aNumbers = NumberLines(a, &numbers);
	std::vector<int> bNumbers = NumberLines(b, &numbers);
	std::vector<int> aKept;
	std::vector<int> bKept;
	std::vector<long> aAt;
	std::vector<long> bAt;
	KeepShared(aNumbers, Occurring(bNumbers, numbers.size()), &aKept, &aAt, &edits.deleted);
	KeepShared(bNumbers, Occurring(aNumbers, numbers.size()), &bKept, &bAt, &edits.inserted);

	std::vector<char> deleted(aKept.size(), 0);
	std::vector<char> inserted(bKept.size(), 0);
	// The search goes at most (n + m + 1) / 2 steps out, one diagonal
	// further on each side.
	const long diagonals = static_cast<long>(aKept.size() + bKept.size() + 1) / 2 + 2;
	Search search{aKept.data(), bKept.data(), deleted.data(), inserted.data(),
	    std::vector<long>(2 * diagonals + 1, 0), std::vector<long>(2 * diagonals + 1, 0), diagonals};
	Compare(&search, 0, static_cast<long>(aKept.size()), 0, static_cast<long>(bKept.size()));
	for (std::size_t i = 0; i < deleted.size(); ++i)
		edits.deleted[aAt[i]] = deleted[i];
	for (std::size_t j = 0; j < inserted.size(); ++j)
		edits.inserted[bAt[j]] = inserted[j];
	return edits;
}
