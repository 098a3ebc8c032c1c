#include "tests/support/tag_model.h"

#include <string>

#include "tests/support/strip_model.h"

namespace {

constexpr std::size_t kNone = std::string::npos;

bool Space(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool Letter(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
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

struct ModelTag {
	std::size_t end = kNone;  // index of its '>', kNone when it never ends
	std::string name;         // lower case
	bool closing = false;
	bool spaceAfterName = false;
	bool hasLang = false;
	bool selfClosing = false;
};

std::size_t SkipSpaces(const std::string& t, std::size_t k)
{
	while (k < t.size() && Space(t[k]))
		++k;
	return k;
}

// The attribute at k, which is no space, '/' or '>': its name, and its
// value if '=' follows. Returns the index after it, or kNone when a quoted
// value never closes.
std::size_t ReadAttribute(const std::string& t, std::size_t k, ModelTag* tag)
{
	std::size_t nameStart = k++;
	while (k < t.size() && !Space(t[k]) && t[k] != '/' && t[k] != '>' && t[k] != '=')
		++k;
	std::string name = Lowered(std::string_view(t).substr(nameStart, k - nameStart));
	std::size_t eq = SkipSpaces(t, k);
	if (eq >= t.size() || t[eq] != '=')
		return k;
	if (name == "lang")
		tag->hasLang = true;
	std::size_t v = SkipSpaces(t, eq + 1);
	if (v < t.size() && (t[v] == '"' || t[v] == '\'')) {
		std::size_t close = t.find(t[v], v + 1);
		return close == kNone ? kNone : close + 1;
	}
	while (v < t.size() && !Space(t[v]) && t[v] != '>')
		++v;
	return v;
}

// The tag whose '<' is at i, with a letter after "<" or "</".
ModelTag ReadTag(const std::string& t, std::size_t i)
{
	ModelTag tag;
	tag.closing = t[i + 1] == '/';
	std::size_t k = i + (tag.closing ? 2 : 1);
	std::size_t nameStart = k;
	while (k < t.size() && !Space(t[k]) && t[k] != '/' && t[k] != '>')
		++k;
	tag.name = Lowered(std::string_view(t).substr(nameStart, k - nameStart));
	tag.spaceAfterName = k < t.size() && Space(t[k]);
	for (;;) {
		k = SkipSpaces(t, k);
		if (k >= t.size())
			return tag;
		if (t[k] == '>') {
			tag.end = k;
			return tag;
		}
		if (t[k] == '/') {
			if (k + 1 < t.size() && t[k + 1] == '>') {
				tag.selfClosing = true;
				tag.end = k + 1;
				return tag;
			}
			++k;
			continue;
		}
		k = ReadAttribute(t, k, &tag);
		if (k == kNone)
			return tag;
	}
}

// Where the contents of a script or style element started at from end:
// at "</name" (any case) followed by a space, '/' or '>'; kNone if never.
std::size_t RawTextEnd(const std::string& t, std::size_t from, const std::string& name)
{
	std::string pattern = "</" + name;
	for (std::size_t p = from; p + pattern.size() < t.size(); ++p) {
		char after = t[p + pattern.size()];
		if (Lowered(std::string_view(t).substr(p, pattern.size())) == pattern &&
		    (Space(after) || after == '/' || after == '>'))
			return p;
	}
	return kNone;
}

// The index of the '>' that ends a comment whose "<!--" is at i.
std::size_t CommentEnd(const std::string& t, std::size_t i)
{
	for (std::size_t e = i + 4; e < t.size(); ++e) {
		if (t[e] == '>' && t[e - 1] == '-' && t[e - 2] == '-')
			return e;
	}
	return kNone;
}

class TagWalk {
public:
	explicit TagWalk(std::string text) { run_.text = std::move(text); }

	TagModelRun Run()
	{
		const std::string& t = run_.text;
		std::size_t i = 0;
		while (i < t.size()) {
			if (t[i] != '<') {
				++i;
				continue;
			}
			char next = i + 1 < t.size() ? t[i + 1] : '\0';
			bool tag = Letter(next) || (next == '/' && i + 2 < t.size() && Letter(t[i + 2]));
			std::size_t end;
			if (tag)
				end = Tag(i);
			else if (next == '!' && t.compare(i, 4, "<!--") == 0)
				end = CommentEnd(t, i);
			else if (next == '!' || next == '?')
				end = t.find('>', i + 2);
			else
				end = i;  // a '<' that begins nothing
			if (end == kNone)
				return Unended(i);
			i = end + 1;
		}
		run_.result = 0;
		run_.written = Without(t.size());
		return run_;
	}

private:
	// Handles the tag at i; returns the index of the last byte it covers
	// (the end of a script's contents too), or kNone when it never ends.
	std::size_t Tag(std::size_t i)
	{
		const std::string& t = run_.text;
		ModelTag tag = ReadTag(t, i);
		if (tag.end == kNone)
			return kNone;
		if (tag.name == "span")
			Span(tag, i);
		if (!tag.closing && (tag.name == "script" || tag.name == "style")) {
			std::size_t rawEnd = RawTextEnd(t, tag.end + 1, tag.name);
			return rawEnd == kNone ? t.size() - 1 : rawEnd - 1;
		}
		return tag.end;
	}

	void Span(const ModelTag& tag, std::size_t i)
	{
		if (tag.closing) {
			if (open_.empty())
				return;
			if (open_.back())
				run_.cuts.push_back({i, tag.end + 1});
			open_.pop_back();
			return;
		}
		bool language = tag.spaceAfterName && tag.hasLang;
		if (language) {
			run_.cuts.push_back({i, tag.end + 1});
			++run_.removed;
		}
		if (!tag.selfClosing)
			open_.push_back(language);
	}

	TagModelRun Unended(std::size_t at)
	{
		run_.result = -1;
		run_.unendedAt = at;
		run_.written = Without(at);
		return run_;
	}

	// text[0, upTo) with the cuts taken out.
	std::string Without(std::size_t upTo) const
	{
		std::string out;
		std::size_t from = 0;
		for (const auto& cut : run_.cuts) {
			out.append(run_.text, from, cut.first - from);
			from = cut.second;
		}
		out.append(run_.text, from, upTo - from);
		return out;
	}

	TagModelRun run_{0, 0, {}, {}, 0, {}, kBareLfAsCrLf};
	std::vector<bool> open_;  // true for a language span
};

}  // namespace

TagModelRun ModelStripTags(std::string_view fileBytes, LineEnds lineEnds)
{
	bool asText = lineEnds == kBareLfAsCrLf;
	TagModelRun run = TagWalk(asText ? DecodeTextMode(fileBytes) : std::string(fileBytes)).Run();
	run.lineEnds = lineEnds;
	return run;
}

std::string AsWritten(const TagModelRun& run, const std::string& text)
{
	return run.lineEnds == kBareLfAsCrLf ? EncodeTextMode(text) : text;
}
