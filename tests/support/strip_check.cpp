#include "tests/support/strip_check.h"

#include <cstdint>
#include <functional>
#include <sstream>
#include <vector>

#include "strip/byte_marks.h"
#include "strip/strip_spans.h"
#include "strip/strip_tags.h"
#include "tests/support/memory_stream.h"
#include "tests/support/strip_model.h"
#include "tests/support/tag_model.h"
#include "tests/support/tag_removal.h"

namespace {

using StripFunction = std::function<int(BlockReader*, BlockWriter*, std::int64_t*)>;

struct Faults {
	std::size_t chunk;
	std::size_t failAt;
	std::size_t room;
	std::size_t blockSize;   // what the reader asks for at a time
	std::size_t outputSize;  // what the writer hands out at a time
	bool overlapped;         // whether the writer may use its thread
};

struct ProductRun {
	int result;
	int closed;
	std::int64_t removed;
	std::string bytes;
};

// The faults come from the bytes themselves, so a saved input replays
// exactly and the fuzzer's changes move them about.
Faults ChooseFaults(std::string_view bytes, std::size_t encodedSize)
{
	std::uint64_t hash = 1469598103934665603u;
	for (unsigned char c : bytes)
		hash = (hash ^ c) * 1099511628211u;
	static const std::size_t kChunks[] = {0, 1, 2, 3, 4095, 4096, 4097, 65535};
	static const std::size_t kBlocks[] = {1, 2, 3, 64, 4095, 4096, 4097, 1 << 20};
	static const std::size_t kOutputs[] = {8 << 10, 1 << 20};
	return Faults{kChunks[hash & 7], (hash >> 3) % (bytes.size() + 1),
	    (hash >> 23) % (encodedSize + 1), kBlocks[(hash >> 43) & 7], kOutputs[(hash >> 46) & 1],
	    ((hash >> 47) & 1) != 0};
}

// One run of either scan over memory, with the reads, blocks and writer
// the faults choose.
ProductRun RunProduct(std::string_view bytes, const Faults& faults, bool failRead, bool fillDisk,
    const StripFunction& strip)
{
	MemorySource source;
	source.bytes = bytes;
	source.chunk = faults.chunk;
	if (failRead)
		source.failAt = faults.failAt;
	MemorySink sink;
	if (fillDisk)
		sink.room = faults.room;
	ProductRun run{0, 0, 0, {}};
	BlockReader* in = OpenMemoryBlockReader(&source, faults.blockSize);
	BlockWriter* out = OpenMemoryBlockWriter(&sink, faults.outputSize, faults.overlapped);
	run.result = strip(in, out, &run.removed);
	CloseBlockReader(in);
	run.closed = CloseBlockWriter(out);
	run.bytes = sink.bytes;
	return run;
}

StripFunction LineScan(LineEnds lineEnds)
{
	return [lineEnds](BlockReader* in, BlockWriter* out, std::int64_t* removed) {
		return StripSpans(in, out, lineEnds, removed);
	};
}

StripFunction WholeTagScan(LineEnds lineEnds)
{
	return [lineEnds](BlockReader* in, BlockWriter* out, std::int64_t* removed) {
		return StripTags(in, out, lineEnds, removed);
	};
}

const char* RuleName(LineEnds lineEnds)
{
	return lineEnds == kBareLfAsCrLf ? "bare LF as CR LF" : "line ends kept";
}

std::string Shown(std::string_view bytes)
{
	std::ostringstream out;
	out << bytes.size() << " bytes \"";
	for (std::size_t i = 0; i < bytes.size() && i < 120; ++i) {
		unsigned char c = static_cast<unsigned char>(bytes[i]);
		if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"')
			out << c;
		else
			out << '\\' << 'x' << "0123456789ABCDEF"[c >> 4] << "0123456789ABCDEF"[c & 15];
	}
	out << (bytes.size() > 120 ? "\"..." : "\"");
	return out.str();
}

std::string Compare(const std::string& what, const ProductRun& got, int result, std::int64_t removed,
    const std::string& bytes)
{
	if (got.result == result && got.removed == removed && got.bytes == bytes && got.closed == 0)
		return "";
	std::size_t same = 0;
	while (same < got.bytes.size() && same < bytes.size() && got.bytes[same] == bytes[same])
		++same;
	std::ostringstream out;
	out << what << ": outputs differ from byte " << same << "; the scan gave result " << got.result << ", count " << got.removed
	    << ", close " << got.closed << ", output " << Shown(got.bytes) << "; expected result "
	    << result << ", count " << removed << ", output " << Shown(bytes);
	return out.str();
}

// Where a run that ends with -1 may have stopped writing: at the end of
// any piece.
std::vector<std::size_t> PieceEnds(const std::string& text)
{
	std::vector<std::size_t> ends{0};
	for (const std::string& piece : CutIntoPieces(text))
		ends.push_back(ends.back() + piece.size());
	return ends;
}

// The same ends counted in the file's own bytes, where a CR LF is two
// bytes of one text byte.
std::vector<std::size_t> PieceEndsInFile(std::string_view bytes)
{
	std::vector<std::size_t> ends{0};
	std::size_t textBytes = 0;
	for (std::size_t i = 0; i < bytes.size(); ++i) {
		if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
			continue;
		if (bytes[i] == '\n' || ++textBytes == 4095 || i + 1 == bytes.size()) {
			ends.push_back(i + 1);
			textBytes = 0;
		}
	}
	return ends;
}

// Compared as text where every line end became CR LF; as the file's bytes
// where they were kept, as a cut next to a lone CR can make a CR LF that
// the file did not have.
std::string CheckRemovalOnly(std::string_view bytes, LineEnds lineEnds, const ProductRun& got)
{
	bool asText = lineEnds == kBareLfAsCrLf;
	std::string input = asText ? DecodeTextMode(bytes) : std::string(bytes);
	std::string output = asText ? DecodeTextMode(got.bytes) : got.bytes;
	bool whole = got.result == 0;
	bool removal = whole ? IsTagRemoval(input, output, got.removed)
	                     : IsTagRemoval(input, output, kAnyOpenings,
	                           asText ? PieceEnds(input) : PieceEndsInFile(bytes));
	if (removal)
		return "";
	return "output " + Shown(got.bytes) + " is not the input with " +
	    (whole ? std::to_string(got.removed) + " language tags" : std::string("tags")) +
	    " taken out";
}

std::string CheckAsTheBytesStand(std::string_view bytes, LineEnds lineEnds, const Faults& faults,
    const ModelRun& model)
{
	ProductRun got = RunProduct(bytes, faults, false, false, LineScan(lineEnds));
	std::string problem = Compare("as read", got, model.result, model.removed, model.bytes);
	if (problem.empty())
		problem = CheckRemovalOnly(bytes, lineEnds, got);
	return problem;
}

// A copy that still holds a language span the whole-tag model removes is
// flagged: a job counts what remains only on a flagged page.
std::string CheckOtherSpanFlag(std::string_view bytes, LineEnds lineEnds, const Faults& faults)
{
	StripStop stop{0, kStopNone, false};
	ProductRun got = RunProduct(bytes, faults, false, false,
	    [&stop, lineEnds](BlockReader* in, BlockWriter* out, std::int64_t* removed) {
		    return StripSpans(in, out, lineEnds, removed, &stop);
	    });
	if (got.result != 0 || got.closed != 0 || stop.otherSpanForm)
		return "";
	TagModelRun left = ModelStripTags(got.bytes, lineEnds);
	if (left.result != 0 || left.removed == 0)
		return "";
	return "the copy holds " + std::to_string(left.removed) +
	    " language tags that the whole-tag model removes, and the scan did not flag it";
}

// A read error is no end of input: the run copies what came before it and
// then reports the error, unless a tag fails first.
// True when the model's -1 over text comes from its last piece, one that
// ends without LF: a tag that the end of the bytes read cuts off.
bool StopsInLastPieceWithoutLineFeed(std::string_view fileBytes)
{
	std::string text = DecodeTextMode(fileBytes);
	std::vector<std::string> pieces = CutIntoPieces(text);
	if (pieces.empty() || pieces.back().back() == '\n')
		return false;
	std::string before = text.substr(0, text.size() - pieces.back().size());
	return ModelStrip(EncodeTextMode(before), kBareLfAsCrLf, kCheckedDepth).result == 0;
}

// A read failing at failAt: the model over the bytes before it, whose -1
// counts only where those bytes decide it. A tag that the failure cuts
// off is the read's error.
std::string CheckFailedRead(std::string_view bytes, LineEnds lineEnds, const Faults& faults)
{
	ProductRun got = RunProduct(bytes, faults, true, false, LineScan(lineEnds));
	std::string_view read = bytes.substr(0, faults.failAt);
	ModelRun model = ModelStrip(read, lineEnds, kCheckedDepth);
	if (model.depth > kCheckedDepth)
		return "";
	int result = model.result != 0 && !StopsInLastPieceWithoutLineFeed(read) ? model.result :
	                                                                           MemorySource{}.failError;
	return Compare("read failing at byte " + std::to_string(faults.failAt), got, result,
	    model.removed, model.bytes);
}

// A disk that takes only room bytes: what reached it is the start of the
// cleaned copy, and the run or the close reports the failure.
std::string CheckFullDisk(const Faults& faults, std::string_view bytes, int result,
    std::int64_t removed, const std::string& expected, const StripFunction& strip)
{
	ProductRun got = RunProduct(bytes, faults, false, true, strip);
	std::string where = "disk full after " + std::to_string(faults.room) + " bytes";
	if (expected.size() <= faults.room)
		return Compare(where, got, result, removed, expected);
	int failure = got.result != 0 ? got.result : got.closed;
	bool reported = failure == MemorySink{}.failError || (failure == -1 && result == -1);
	if (reported && got.bytes == expected.substr(0, faults.room))
		return "";
	return where + ": the scan gave result " + std::to_string(got.result) + ", close " +
	    std::to_string(got.closed) + ", output " + Shown(got.bytes) + "; expected a failure and " +
	    Shown(expected.substr(0, faults.room));
}

// The first problem check finds with the marks made each way this
// processor has, named with the way.
std::string OnEveryMarkPath(const std::function<std::string()>& check)
{
	std::string problem;
	MarkPath was = CurrentMarkPath();
	for (MarkPath path : {kMarkScalar, kMarkSse2, kMarkAvx2}) {
		if (!UseMarkPath(path))
			continue;
		problem = check();
		if (!problem.empty()) {
			problem += " (marks made the " + std::string(MarkPathName(path)) + " way)";
			break;
		}
	}
	UseMarkPath(was);
	return problem;
}

}  // namespace

std::string CheckStripSpans(std::string_view fileBytes)
{
	std::string problem = CheckStripSpans(fileBytes, kBareLfAsCrLf);
	return problem.empty() ? CheckStripSpans(fileBytes, kKeepLineEnds) : problem;
}

std::string CheckStripSpans(std::string_view fileBytes, LineEnds lineEnds)
{
	ModelRun model = ModelStrip(fileBytes, lineEnds, kCheckedDepth);
	if (model.depth > kCheckedDepth)
		return "";
	Faults faults = ChooseFaults(fileBytes, model.bytes.size());
	std::string problem = OnEveryMarkPath([&] {
		std::string found = CheckAsTheBytesStand(fileBytes, lineEnds, faults, model);
		if (found.empty())
			found = CheckOtherSpanFlag(fileBytes, lineEnds, faults);
		if (found.empty())
			found = CheckFailedRead(fileBytes, lineEnds, faults);
		if (found.empty())
			found = CheckFullDisk(faults, fileBytes, model.result, model.removed, model.bytes,
			    LineScan(lineEnds));
		return found;
	});
	if (problem.empty())
		return "";
	return problem + " (" + RuleName(lineEnds) + ", reads of at most " + std::to_string(faults.chunk) + " bytes, blocks of " +
	    std::to_string(faults.blockSize) + " in and " + std::to_string(faults.outputSize) + " out" +
	    (faults.overlapped ? " written by the writer thread" : "") + ", input " + Shown(fileBytes) + ")";
}

namespace {

bool StartsBlind(const std::string& text, std::size_t at, std::string_view lower)
{
	if (text.size() - at < lower.size())
		return false;
	for (std::size_t k = 0; k < lower.size(); ++k) {
		char c = text[at + k];
		if ((c >= 'A' && c <= 'Z' ? c + 32 : c) != lower[k])
			return false;
	}
	return true;
}

// Each cut the model's first walk made is a span tag: "<span" and
// whitespace, or "</span", through a '>'.
std::string CheckCutsAreSpanTags(const TagModelRun& model)
{
	const std::string& t = model.text;
	for (const auto& [begin, end] : model.cuts) {
		bool opening = StartsBlind(t, begin, "<span") && begin + 5 < end &&
		    std::string_view(" \t\n\r\f").find(t[begin + 5]) != std::string_view::npos;
		bool closing = StartsBlind(t, begin, "</span");
		if (!(opening || closing) || t[end - 1] != '>')
			return "the model cut " + Shown(std::string_view(t).substr(begin, end - begin)) +
			    ", which is no span tag";
	}
	return "";
}

std::string CheckTagsAsTheBytesStand(std::string_view bytes, const Faults& faults,
    const TagModelRun& model, const StripFunction& strip)
{
	ProductRun got = RunProduct(bytes, faults, false, false, strip);
	return Compare("as read", got, model.result, model.removed, model.written);
}

// A read error is reported, and nothing is written that a whole run
// would not write.
std::string CheckTagsFailedRead(std::string_view bytes, const Faults& faults,
    const TagModelRun& model, const StripFunction& strip)
{
	ProductRun got = RunProduct(bytes, faults, true, false, strip);
	// A tag that does not end within its reach, all of which came before
	// the failure, ends the run as it does without one.
	bool decidedBefore = model.stopAt != std::string::npos && model.stopAt + kModelTagReach <= faults.failAt;
	if (decidedBefore && got.result == model.result && got.bytes == model.written)
		return "";
	if (!decidedBefore && got.result == MemorySource{}.failError &&
	    model.written.compare(0, got.bytes.size(), got.bytes) == 0)
		return "";
	return "read failing at byte " + std::to_string(faults.failAt) + ": the scan gave result " +
	    std::to_string(got.result) + ", output " + Shown(got.bytes) + "; expected the read error and a start of " +
	    Shown(model.written);
}

}  // namespace

std::string CheckStripTags(std::string_view fileBytes)
{
	std::string problem = CheckStripTags(fileBytes, kBareLfAsCrLf);
	return problem.empty() ? CheckStripTags(fileBytes, kKeepLineEnds) : problem;
}

std::string CheckStripTags(std::string_view fileBytes, LineEnds lineEnds)
{
	TagModelRun model = ModelStripTags(fileBytes, lineEnds);
	const std::string& expected = model.written;
	Faults faults = ChooseFaults(fileBytes, expected.size());
	StripFunction strip = WholeTagScan(lineEnds);
	std::string problem = CheckCutsAreSpanTags(model);
	if (problem.empty()) {
		problem = OnEveryMarkPath([&] {
			std::string found = CheckTagsAsTheBytesStand(fileBytes, faults, model, strip);
			if (found.empty())
				found = CheckTagsFailedRead(fileBytes, faults, model, strip);
			if (found.empty() && model.result == 0)
				found = CheckFullDisk(faults, fileBytes, 0, model.removed, expected, strip);
			return found;
		});
	}
	if (problem.empty())
		return "";
	return "whole-tag scan: " + problem + " (" + RuleName(lineEnds) + ", reads of at most " +
	    std::to_string(faults.chunk) +
	    " bytes, blocks of " + std::to_string(faults.blockSize) + " in and " +
	    std::to_string(faults.outputSize) + " out" + (faults.overlapped ? " written by the writer thread" : "") +
	    ", input " + Shown(fileBytes) + ")";
}

namespace {

constexpr Faults kNoFaults{0, 0, 0, 1 << 20, 1 << 20, false};

ProductRun ScanOnce(std::string_view bytes, const StripFunction& strip)
{
	return RunProduct(bytes, kNoFaults, false, false, strip);
}

// What a run that answers every offer with Y makes of a page, as the
// program decides it: the line scan's copy when it ends well and is not flagged,
// or flagged and the same as the whole-tag scan's; else the whole-tag
// scan's copy of the original. False
// when neither cleans the page whole.
bool RunAsYesWould(std::string_view page, LineEnds lineEnds, std::string* cleaned, bool* lineCopy)
{
	StripStop stop{0, kStopNone, false};
	ProductRun line = ScanOnce(page, [&stop, lineEnds](BlockReader* in, BlockWriter* out, std::int64_t* removed) {
		return StripSpans(in, out, lineEnds, removed, &stop);
	});
	// A flagged copy stands only where the whole-tag scan gives the same.
	if (line.result == 0 && (!stop.otherSpanForm || ScanOnce(page, WholeTagScan(lineEnds)).bytes == line.bytes)) {
		*cleaned = line.bytes;
		*lineCopy = true;
		return true;
	}
	ProductRun whole = ScanOnce(page, WholeTagScan(lineEnds));
	*cleaned = whole.bytes;
	*lineCopy = false;
	return whole.result == 0;
}

std::string CheckRunProperties(std::string_view page, LineEnds lineEnds)
{
	std::string cleaned;
	bool lineCopy = false;
	if (!RunAsYesWould(page, lineEnds, &cleaned, &lineCopy))
		return "";
	// A second run, either scan, finds nothing, and so does a check.
	ProductRun whole = ScanOnce(cleaned, WholeTagScan(lineEnds));
	if (whole.result != 0 || whole.removed != 0 || whole.bytes != cleaned)
		return "the whole-tag scan of the cleaned copy " + Shown(cleaned) + " gave result " +
		    std::to_string(whole.result) + " and removed " + std::to_string(whole.removed);
	ProductRun line = ScanOnce(cleaned, LineScan(lineEnds));
	if (line.result == 0 && (line.removed != 0 || line.bytes != cleaned))
		return "the line scan of the cleaned copy " + Shown(cleaned) + " removed " +
		    std::to_string(line.removed);
	// Where the line scan cleans the page whole, the whole-tag scan gives
	// the same bytes.
	if (lineCopy) {
		ProductRun all = ScanOnce(page, WholeTagScan(lineEnds));
		if (all.result != 0 || all.bytes != cleaned)
			return "the whole-tag scan gave " + Shown(all.bytes) + " (result " + std::to_string(all.result) +
			    ") where the line scan cleaned the page whole to " + Shown(cleaned);
	}
	return "";
}

}  // namespace

std::string CheckRunProperties(std::string_view fileBytes)
{
	for (LineEnds lineEnds : {kBareLfAsCrLf, kKeepLineEnds}) {
		std::string problem = CheckRunProperties(fileBytes, lineEnds);
		if (!problem.empty())
			return problem + " (" + RuleName(lineEnds) + ", input " + Shown(fileBytes) + ")";
	}
	return "";
}
