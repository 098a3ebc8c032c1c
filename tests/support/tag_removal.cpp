#include "tests/support/tag_removal.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <unordered_set>

namespace {

bool StartsBlind(const std::string& text, std::size_t at, const char* pattern)
{
	for (std::size_t k = 0; pattern[k] != '\0'; ++k) {
		if (at + k >= text.size() ||
		    std::toupper(static_cast<unsigned char>(text[at + k])) != std::toupper(pattern[k]))
			return false;
	}
	return true;
}

bool StartsRemovable(const std::string& text, std::size_t at, bool* opening)
{
	*opening = StartsBlind(text, at, "<span lang=");
	return *opening || StartsBlind(text, at, "</span");
}

// The ends a removable tag at i may have: each '>' before the line's end
// and within 4,095 bytes, the most one line read holds.
std::vector<std::size_t> TagEnds(const std::string& input, std::size_t i)
{
	std::vector<std::size_t> ends;
	std::size_t lineEnd = std::min(input.find('\n', i), i + 4095);
	for (std::size_t end = input.find('>', i); end < lineEnd && end != std::string::npos;
	     end = input.find('>', end + 1))
		ends.push_back(end);
	return ends;
}

// A search for a way to take tag-shaped pieces out of the input that
// leaves exactly the output. It branches only where a removable tag
// starts (keep it, or remove it through one of the '>' of its line) and
// remembers the places already found to lead nowhere.
class TagRemovalSearch {
public:
	TagRemovalSearch(const std::string& input, const std::string& output,
	    const std::vector<std::size_t>& stops)
	    : input_(input), output_(output), stopHere_(input.size() + 1, false)
	{
		if (stops.empty())
			stopHere_[input.size()] = true;
		for (std::size_t stop : stops) {
			if (stop <= input.size())
				stopHere_[stop] = true;
		}
	}

	bool Found(int openings)
	{
		needs_ = static_cast<std::uint64_t>(openings) + 2;
		return From(0, 0, openings);
	}

private:
	bool Done(std::size_t i, std::size_t o, int need) const
	{
		return stopHere_[i] && o == output_.size() && (need == 0 || need == kAnyOpenings);
	}

	bool From(std::size_t i, std::size_t o, int need)
	{
		for (;;) {
			if (Done(i, o, need))
				return true;
			if (i == input_.size())
				return false;
			bool opening = false;
			if (input_[i] == '<' && StartsRemovable(input_, i, &opening))
				return Branch(i, o, need, opening);
			if (o == output_.size() || input_[i] != output_[o])
				return false;
			++i, ++o;
		}
	}

	bool Branch(std::size_t i, std::size_t o, int need, bool opening)
	{
		const std::uint64_t place =
		    (i * (output_.size() + 1) + o) * needs_ + static_cast<std::uint64_t>(need + 1);
		if (deadEnds_.count(place))
			return false;
		if (!(opening && need == 0)) {
			int left = opening && need != kAnyOpenings ? need - 1 : need;
			for (std::size_t end : TagEnds(input_, i)) {
				if (From(end + 1, o, left))
					return true;
			}
		}
		if (o < output_.size() && input_[i] == output_[o] && From(i + 1, o + 1, need))
			return true;
		deadEnds_.insert(place);
		return false;
	}

	const std::string& input_;
	const std::string& output_;
	std::vector<bool> stopHere_;  // by input length: where the input may end
	std::uint64_t needs_ = 1;     // how many values need can take, for the keys
	std::unordered_set<std::uint64_t> deadEnds_;
};

}  // namespace

bool IsTagRemoval(const std::string& input, const std::string& output, int openings,
    const std::vector<std::size_t>& stops)
{
	return TagRemovalSearch(input, output, stops).Found(openings);
}
