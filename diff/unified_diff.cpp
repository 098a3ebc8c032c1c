// The edit script laid out as one list of lines in the order the diff
// shows them (in each change the deleted lines before the inserted ones),
// then cut into hunks: changes closer than twice the context share one.
#include "diff/unified_diff.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "diff/line_diff.h"

namespace {

struct ShownLine {
	char mark;  // ' ', '-' or '+'
	long old;   // index of its line in the old text (next one for '+')
	long now;   // index of its line in the new text (next one for '-')
};

std::vector<ShownLine> LayOut(const LineEdits& edits)
{
	std::vector<ShownLine> shown;
	const long oldCount = static_cast<long>(edits.deleted.size());
	const long newCount = static_cast<long>(edits.inserted.size());
	long i = 0;
	long j = 0;
	while (i < oldCount || j < newCount) {
		if (i < oldCount && edits.deleted[i]) {
			shown.push_back(ShownLine{'-', i++, j});
		} else if (j < newCount && edits.inserted[j]) {
			shown.push_back(ShownLine{'+', i, j++});
		} else {
			shown.push_back(ShownLine{' ', i++, j++});
		}
	}
	return shown;
}

void Write(const DiffSink& sink, const char* bytes, std::size_t size)
{
	sink.write(sink.context, bytes, size);
}

void WriteText(const DiffSink& sink, const char* text)
{
	Write(sink, text, std::strlen(text));
}

// "start,count" as diff gives it: the count left out when it is 1, and for
// an empty range the number of the line before it.
void FormatRange(char* text, std::size_t size, long first, long count)
{
	if (count == 1)
		std::snprintf(text, size, "%ld", first + 1);
	else
		std::snprintf(text, size, "%ld,%ld", count == 0 ? first : first + 1, count);
}

void WriteLine(const DiffSink& sink, char mark, const TextLine& line)
{
	Write(sink, &mark, 1);
	Write(sink, line.bytes, line.size);
	if (line.size == 0 || line.bytes[line.size - 1] != '\n')
		WriteText(sink, "\n\\ No newline at end of file\n");
}

void WriteHunk(const DiffSink& sink, const std::vector<ShownLine>& shown, std::size_t from,
    std::size_t to, const std::vector<TextLine>& oldLines, const std::vector<TextLine>& newLines)
{
	long oldCount = 0;
	long newCount = 0;
	for (std::size_t k = from; k < to; ++k) {
		oldCount += shown[k].mark != '+';
		newCount += shown[k].mark != '-';
	}
	char oldRange[48];
	char newRange[48];
	FormatRange(oldRange, sizeof oldRange, shown[from].old, oldCount);
	FormatRange(newRange, sizeof newRange, shown[from].now, newCount);
	char header[128];
	std::snprintf(header, sizeof header, "@@ -%s +%s @@\n", oldRange, newRange);
	WriteText(sink, header);
	for (std::size_t k = from; k < to; ++k) {
		const ShownLine& line = shown[k];
		WriteLine(sink, line.mark, line.mark == '+' ? newLines[line.now] : oldLines[line.old]);
	}
}

bool NeedsQuotes(const char* name)
{
	for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p) {
		if (*p < 0x20 || *p == 0x7F || *p == '"')
			return true;
	}
	return false;
}

// The name as patch reads it back: a name that holds a control byte or a
// quote in quotes with C escapes; one with a space ended by a tab, which
// patch takes for the end of a name; any other as it is.
void WriteHeaderName(const DiffSink& sink, const char* prefix, const char* name)
{
	WriteText(sink, prefix);
	if (!NeedsQuotes(name)) {
		WriteText(sink, name);
		WriteText(sink, std::strchr(name, ' ') != nullptr ? "\t\n" : "\n");
		return;
	}
	WriteText(sink, "\"");
	for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p) {
		char escaped[8];
		if (*p == '"' || *p == '\\')
			std::snprintf(escaped, sizeof escaped, "\\%c", *p);
		else if (*p < 0x20 || *p == 0x7F)
			std::snprintf(escaped, sizeof escaped, "\\%03o", *p);
		else
			std::snprintf(escaped, sizeof escaped, "%c", *p);
		WriteText(sink, escaped);
	}
	WriteText(sink, "\"\n");
}

bool IsChange(const ShownLine& line)
{
	return line.mark != ' ';
}

}  // namespace

void WriteUnifiedDiff(const char* name, const char* oldText, std::size_t oldSize,
    const char* newText, std::size_t newSize, const DiffSink& sink)
{
	std::vector<TextLine> oldLines = SplitLines(oldText, oldSize);
	std::vector<TextLine> newLines = SplitLines(newText, newSize);
	std::vector<ShownLine> shown = LayOut(DiffLines(oldLines, newLines));
	std::size_t k = 0;
	while (k < shown.size() && !IsChange(shown[k]))
		++k;
	if (k == shown.size())
		return;
	WriteHeaderName(sink, "--- ", name);
	WriteHeaderName(sink, "+++ ", name);
	while (k < shown.size()) {
		std::size_t from = k > kDiffContext ? k - kDiffContext : 0;
		// A hunk takes in every change that follows within twice the context.
		std::size_t last = k;
		std::size_t at = k + 1;
		while (at < shown.size()) {
			if (IsChange(shown[at])) {
				last = at;
			} else if (at - last > 2 * kDiffContext) {
				break;
			}
			++at;
		}
		std::size_t to = last + 1 + kDiffContext < shown.size() ? last + 1 + kDiffContext : shown.size();
		WriteHunk(sink, shown, from, to, oldLines, newLines);
		k = at;
		while (k < shown.size() && !IsChange(shown[k]))
			++k;
	}
}
