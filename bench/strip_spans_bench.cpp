// Throughput of StripSpans over memory, in input bytes per second, for the
// shapes of text that cost it the most and the least, with the marks made
// the plain way (/1) and the fastest way the processor has (/0); and of
// StripTags beside it over the corpus pages that both clean whole.
// Run: build/quellmark_bench (Release build). Each case's input is built
// once; an iteration is one whole run from a fresh reader into a sink whose
// memory is reserved beforehand, written without the writer thread, so
// only the stripper and its block reader and writer are timed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "filejob/clean_job.h"
#include "strip/byte_marks.h"
#include "strip/strip_spans.h"
#include "strip/strip_tags.h"
#include "tests/support/memory_stream.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kTextSize = 8 << 20;

// Repeats line (which ends in CR LF) until the text holds size bytes.
std::string RepeatLine(const std::string& line, std::size_t size)
{
	std::string text;
	text.reserve(size + line.size());
	while (text.size() < size)
		text += line;
	return text;
}

// One run over input. A failed run (a language tag cut by a line end)
// leaves the reader after the failing piece; the next run goes on from
// there, as the next page of a folder would. *unended counts those.
using StripFunction = int (*)(BlockReader*, BlockWriter*, std::int64_t*);

int RunSpans(BlockReader* in, BlockWriter* out, std::int64_t* removed)
{
	return StripSpans(in, out, kBareLfAsCrLf, removed);
}

int RunTags(BlockReader* in, BlockWriter* out, std::int64_t* removed)
{
	return StripTags(in, out, kBareLfAsCrLf, removed);
}

int StripAll(const std::string& input, MemorySink* sink, int* unended, StripFunction strip)
{
	MemorySource source;
	source.bytes = input;
	sink->bytes.clear();
	BlockReader* in = OpenMemoryBlockReader(&source);
	BlockWriter* out = OpenMemoryBlockWriter(sink, kDefaultBlockSize, false);
	std::int64_t removed = 0;
	int result;
	*unended = 0;
	while ((result = strip(in, out, &removed)) == kStripTagUnended)
		++*unended;
	CloseBlockReader(in);
	CloseBlockWriter(out);
	if (result != 0)
		return -1;
	return removed;
}

void RunCase(benchmark::State& state, const std::string& input, StripFunction strip = RunSpans)
{
	if (!UseMarkPath(static_cast<MarkPath>(state.range(0)))) {
		state.SkipWithError("this processor lacks the way asked for");
		return;
	}
	state.SetLabel(MarkPathName(CurrentMarkPath()));
	MemorySink sink;
	sink.bytes.reserve(input.size() * 2);
	std::int64_t removed = 0;
	int unended = 0;
	for (auto _ : state) {
		removed = StripAll(input, &sink, &unended, strip);
		benchmark::DoNotOptimize(sink.bytes.data());
	}
	if (removed < 0) {
		state.SkipWithError("the run failed");
		return;
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
	state.counters["tags"] = removed;
	state.counters["unended"] = unended;
	state.counters["inMiB"] = static_cast<double>(input.size()) / (1 << 20);
}

// 64-byte lines, the length of an average line of the corpus pages.
void BM_TagFreeText(benchmark::State& state)
{
	static const std::string input = RepeatLine(
	    "The quick brown fox jumps over the lazy dog; pack my box with\r\n", kTextSize);
	RunCase(state, input);
}

// Every byte belongs to a language span, three spans to a 64-byte line.
void BM_DensestSpans(benchmark::State& state)
{
	static const std::string input = RepeatLine(
	    "<span lang=x>a</span><span lang=x>a</span><span lang=x>a</span>\r\n", kTextSize);
	RunCase(state, input);
}

// 100,000 spans open at once, language and kept ones alternating, ten to
// a line, then closed again.
std::string DeepNesting()
{
	std::string text;
	for (int line = 0; line < 10000; ++line) {
		for (int i = 0; i < 5; ++i)
			text += "<span lang=x>a<span class=k>b";
		text += "\r\n";
	}
	for (int line = 0; line < 10000; ++line)
		text += "</span></span></span></span></span></span></span></span></span></span>\r\n";
	return text;
}

void BM_DeepNesting(benchmark::State& state)
{
	static const std::string input = DeepNesting();
	RunCase(state, input);
}

// Lines of 12,285 bytes: three reads of 4,095 bytes each. Tags sit inside
// each read (a language tag the read limit cut would end the run), and
// language spans stay open across the reads' boundaries.
std::string LongLines()
{
	const std::string words = "words of a paragraph that never ends ";
	std::string segment;
	while (segment.size() < 4095 - 200) {
		segment += words;
		segment += "<b>bold</b> <span lang=\"EN-US\">English</span> ";
	}
	segment += "<span lang=x>open ";
	segment.resize(4095, 'z');
	std::string line = segment + segment + segment;
	line += "</span></span></span>\r\n";
	return RepeatLine(line, kTextSize);
}

void BM_LongLines(benchmark::State& state)
{
	static const std::string input = LongLines();
	RunCase(state, input);
}

// Japanese text: two-byte characters, second bytes that are '\\' and '|',
// half-width katakana, and language tags whose attributes hold lead bytes.
void BM_ShiftJisText(benchmark::State& state)
{
	static const std::string input = RepeatLine(
	    "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x5C\x83\x74\x83\x67\x95\x5C\x8E\xA6"
	    "<span lang=\"JA\" style=\"font-family:\x82\x6C\x82\x72 \x96\xBE\x92\xA9\">"
	    "\x82\xA0\x82\xA2\x82\xA4\xB1\xB2\xB3\x83\x7C\x8F\x5C</span>"
	    "\x81\x42\x93\xFA\x96\x7B\x8C\xEA\x82\xC5\x82\xB7\x81\x42\r\n",
	    kTextSize);
	RunCase(state, input);
}

// Lines of 3 to 12 words, one word in seven a language span and one in
// twenty a kept span, most of them round words that hold tags of their
// own: the density of language tags of a page that marks each word it
// was given in another language.
std::string MixedSpans()
{
	static const char* const words[] = {"Hello", "world", "\x93\xFA\x96\x7B\x8C\xEA", "site", "page",
	    "<b>bold</b>", "<a href=\"x.htm\">link</a>"};
	std::uint32_t seed = 1;
	auto next = [&seed](std::uint32_t range) {
		seed = seed * 1664525u + 1013904223u;
		return (seed >> 8) % range;
	};
	std::string text;
	text.reserve(kTextSize + 4096);
	while (text.size() < kTextSize) {
		text += "<p>";
		std::uint32_t count = 3 + next(10);
		for (std::uint32_t i = 0; i < count; ++i) {
			if (i > 0)
				text += ' ';
			const char* word = words[next(7)];
			std::uint32_t kind = next(100);
			if (kind < 15)
				text += std::string("<span lang=\"EN-US\">") + word + "</span>";
			else if (kind < 20)
				text += std::string("<span style=\"font-size:12pt\">") + word + "</span>";
			else
				text += word;
		}
		text += "</p>\r\n";
	}
	return text;
}

void BM_MixedSpans(benchmark::State& state)
{
	static const std::string input = MixedSpans();
	RunCase(state, input);
}

void BM_MixedSpansWholeTags(benchmark::State& state)
{
	static const std::string input = MixedSpans();
	RunCase(state, input, RunTags);
}

// True when both scans clean the page whole, to the same bytes: only
// there do they do the same work, so only there is their time compared.
bool BothCleanWhole(const std::string& page)
{
	MemorySink lines;
	MemorySink tags;
	int unended = 0;
	if (StripAll(page, &lines, &unended, RunSpans) < 0 || unended != 0)
		return false;
	if (StripAll(page, &tags, &unended, RunTags) < 0 || unended != 0)
		return false;
	return lines.bytes == tags.bytes;
}

// Every page of the corpus that both scans clean whole, joined in the
// order of their paths.
std::string CorpusPages(const fs::path& folder)
{
	std::vector<fs::path> pages;
	std::error_code error;
	for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
	     it.increment(error)) {
		if (it->is_regular_file() && IsHtmlName(it->path().string().c_str()))
			pages.push_back(it->path());
	}
	std::sort(pages.begin(), pages.end());
	std::string text;
	for (const fs::path& page : pages) {
		std::ifstream file(page, std::ios::binary);
		std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
		if (BothCleanWhole(bytes))
			text += bytes;
	}
	return text;
}

// The folder the build was configured with, or QUELLMARK_CORPUS_DIR from
// the environment when it is set.
std::string CorpusFolder()
{
	const char* folder = std::getenv("QUELLMARK_CORPUS_DIR");
	return folder != nullptr ? folder : QUELLMARK_CORPUS_DIR;
}

void RunCorpusCase(benchmark::State& state, StripFunction strip)
{
	static const std::string folder = CorpusFolder();
	static const std::string input = CorpusPages(folder);
	if (input.empty()) {
		std::string message = "no pages in " + folder + " (QUELLMARK_CORPUS_DIR): skipped";
		state.SkipWithError(message.c_str());
		return;
	}
	RunCase(state, input, strip);
}

void BM_CorpusPages(benchmark::State& state)
{
	RunCorpusCase(state, RunSpans);
}

// The whole-tag scan over the same pages, on either mark path, beside
// the line scan.
void BM_CorpusPagesWholeTags(benchmark::State& state)
{
	RunCorpusCase(state, RunTags);
}

}  // namespace

BENCHMARK(BM_TagFreeText)->Arg(kMarkBest)->Arg(kMarkScalar);
BENCHMARK(BM_CorpusPages)->Arg(kMarkBest)->Arg(kMarkScalar);
BENCHMARK(BM_CorpusPagesWholeTags)->Arg(kMarkBest)->Arg(kMarkScalar);
BENCHMARK(BM_MixedSpans)->Arg(kMarkBest)->Arg(kMarkScalar);
BENCHMARK(BM_MixedSpansWholeTags)->Arg(kMarkBest)->Arg(kMarkScalar);
BENCHMARK(BM_DensestSpans)->Arg(kMarkBest)->Arg(kMarkScalar);
BENCHMARK(BM_DeepNesting)->Arg(kMarkBest)->Arg(kMarkScalar);
BENCHMARK(BM_LongLines)->Arg(kMarkBest)->Arg(kMarkScalar);
BENCHMARK(BM_ShiftJisText)->Arg(kMarkBest)->Arg(kMarkScalar);

BENCHMARK_MAIN();
