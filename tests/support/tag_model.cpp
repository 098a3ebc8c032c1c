#include "tests/support/tag_model.h"

#include <string>

namespace {

constexpr std::size_t kNone = std::string::npos;

bool Space(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string Lowered(std::string_view s)
{
	std::string out(s);
	for (char& c : out) {
		if (c >= 'A' && c <= 'Z')
			c = static_cast<char>(c - 'A' + 'a');
	}
	return out;
}

bool StartsBlind(std::string_view t, std::size_t at, std::string_view lower)
{
	return t.size() - at >= lower.size() && Lowered(t.substr(at, lower.size())) == lower;
}

std::size_t SkipSpaces(std::string_view t, std::size_t k)
{
	while (k < t.size() && Space(t[k]))
		++k;
	return k;
}

// The attribute at k: its name, and its value if '=' follows. Returns the
// index after it, or kNone when a quoted value never closes.
std::size_t ReadAttribute(std::string_view t, std::size_t k, bool* hasLang)
{
	std::size_t nameStart = k++;
	while (k < t.size() && !Space(t[k]) && t[k] != '/' && t[k] != '>' && t[k] != '=')
		++k;
	std::string name = Lowered(t.substr(nameStart, k - nameStart));
	std::size_t eq = SkipSpaces(t, k);
	if (eq >= t.size() || t[eq] != '=')
		return k;
	if (name == "lang")
		*hasLang = true;
	std::size_t v = SkipSpaces(t, eq + 1);
	if (v < t.size() && (t[v] == '"' || t[v] == '\'')) {
		std::size_t close = t.find(t[v], v + 1);
		return close == kNone ? kNone : close + 1;
	}
	while (v < t.size() && !Space(t[v]) && t[v] != '>')
		++v;
	return v;
}

struct Walk {
	std::size_t stop = 0;  // on -1, where the tag that never ends begins
	int result = 0;
	int removed = 0;
	std::string written;
	std::vector<std::pair<std::size_t, std::size_t>> cuts;
};

std::string Without(const std::string& t, const std::vector<std::pair<std::size_t, std::size_t>>& cuts,
    std::size_t upTo)
{
	std::string out;
	std::size_t from = 0;
	for (const auto& cut : cuts) {
		out.append(t, from, cut.first - from);
		from = cut.second;
	}
	out.append(t, from, upTo - from);
	return out;
}

// One walk over t: at each byte the patterns "<span" and whitespace,
// "</span" and "<span", in that order.
Walk WalkOnce(const std::string& t)
{
	Walk walk;
	std::vector<bool> open;  // true for a language span
	std::size_t i = 0;
	while (i < t.size()) {
		if (StartsBlind(t, i, "<span") && i + 5 < t.size() && Space(t[i + 5])) {
			bool hasLang = false;
			std::size_t end = ModelSpanTagEnd(t, i, kModelTagReach, &hasLang);
			if (hasLang && end == kNone) {
				walk.result = -1;
				walk.stop = i;
				walk.written = Without(t, walk.cuts, i);
				return walk;
			}
			if (hasLang) {
				walk.cuts.push_back({i, end});
				++walk.removed;
				open.push_back(true);
				i = end;
			} else {
				open.push_back(false);
				++i;
			}
		} else if (StartsBlind(t, i, "</span")) {
			bool language = !open.empty() && open.back();
			if (!open.empty())
				open.pop_back();
			if (language) {
				std::size_t close = t.find('>', i);
				if (close == kNone || close - i >= kModelTagReach) {
					walk.result = -1;
					walk.stop = i;
					walk.written = Without(t, walk.cuts, i);
					return walk;
				}
				walk.cuts.push_back({i, close + 1});
				i = close + 1;
			} else {
				i += 6;
			}
		} else if (StartsBlind(t, i, "<span")) {
			open.push_back(false);
			++i;
		} else {
			++i;
		}
	}
	walk.written = Without(t, walk.cuts, t.size());
	return walk;
}

// The bytes kept of the input, each LF with no CR before it in the input
// as CR LF.
std::string WithCrLf(const std::string& t, const std::vector<std::pair<std::size_t, std::size_t>>& cuts,
    std::size_t upTo)
{
	std::string out;
	std::size_t next = 0;
	for (std::size_t k = 0; k < upTo; ++k) {
		while (next < cuts.size() && cuts[next].second <= k)
			++next;
		if (next < cuts.size() && k >= cuts[next].first)
			continue;
		if (t[k] == '\n' && (k == 0 || t[k - 1] != '\r'))
			out += '\r';
		out += t[k];
	}
	return out;
}

}  // namespace

std::size_t ModelSpanTagEnd(std::string_view whole, std::size_t at, std::size_t limit, bool* hasLang)
{
	std::string_view t = whole.substr(at, limit);
	*hasLang = false;
	std::size_t k = 5;
	for (;;) {
		while (k < t.size() && (Space(t[k]) || t[k] == '/'))
			++k;
		if (k >= t.size())
			return kNone;
		if (t[k] == '>')
			return at + k + 1;
		k = ReadAttribute(t, k, hasLang);
		if (k == kNone)
			return kNone;
	}
}

TagModelRun ModelStripTags(std::string_view fileBytes, LineEnds lineEnds)
{
	TagModelRun run{0, 0, std::string(fileBytes), {}, {}, 1, std::string::npos};
	Walk walk = WalkOnce(run.text);
	run.cuts = walk.cuts;
	run.removed = walk.removed;
	run.result = walk.result;
	if (walk.result != 0)
		run.stopAt = walk.stop;
	std::size_t upTo = walk.result == 0 ? run.text.size() : walk.stop;
	run.written = lineEnds == kBareLfAsCrLf ? WithCrLf(run.text, walk.cuts, upTo) : walk.written;
	// A cut can join bytes into a new tag: the copy is walked again, its
	// line ends as they now are, until a walk cuts nothing.
	while (run.result == 0 && walk.removed > 0) {
		walk = WalkOnce(run.written);
		++run.walks;
		run.removed += walk.removed;
		run.result = walk.result;
		run.written = walk.written;
	}
	return run;
}
