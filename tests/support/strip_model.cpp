/*
 * Strips language span tags from an input held whole in memory. ModelStrip turns CR LF into LF,
 * cuts the text into pieces, has ModelWalk walk them and then restores line ends in what was
 * written. The walk's nested calls share one held piece and one position, so a span may open in
 * one piece and close in a later one.
 */
#include "tests/support/strip_model.h"

#include <algorithm>

#include "tests/support/tag_model.h"

namespace {

// What a level does at its closing tag: step over it and go on, step over it and return, or erase
// it and return.
enum class Mode { kOutermost, kKeep, kDrop };
enum class Ending { kClosed, kRunOver };

class ModelWalk {
public:
	ModelWalk(std::vector<std::string> pieces, std::size_t maxDepth)
	    : pieces_(std::move(pieces)), maxDepth_(maxDepth) {}

	ModelRun Run()
	{
		Level(Mode::kOutermost, 0);
		return {result_, removed_, written_, deepest_, {}};
	}

private:
	// Upper-case pattern against the held text at pos_. A held text that
	// ends partway through the pattern matches it.
	bool At(const char* pattern) const
	{
		for (std::size_t k = 0; pattern[k] != '\0'; ++k) {
			// A piece that ends in "<sp" so matches the language pattern, which Level tries first;
			// Cut then finds no end and the run stops with -1.
			if (pos_ + k == held_.size())
				return true;
			unsigned char c = static_cast<unsigned char>(held_[pos_ + k]);
			if (c >= 'a' && c <= 'z')
				c = static_cast<unsigned char>(c - 'a' + 'A');
			if (c != static_cast<unsigned char>(pattern[k]))
				return false;
		}
		return true;
	}

	// Erases the tag at pos_ through its end: a language tag's first '>'
	// outside a quoted value, a closing tag's first '>'. False, erasing
	// nothing, when the held piece ends first.
	bool Cut(bool language)
	{
		bool hasLang = false;
		std::size_t end = language ? ModelSpanTagEnd(held_, pos_, held_.size() - pos_, &hasLang)
		                           : held_.find('>', pos_);
		if (end == std::string::npos)
			return false;
		// ModelSpanTagEnd gives the index after the '>', find that of the '>' itself, hence the
		// extra 1. pos_ stays and now points at the byte that followed the tag.
		held_.erase(pos_, end - pos_ + (language ? 0 : 1));
		return true;
	}

	// Writes the held piece and takes the next; false at the end of input.
	bool NextPiece()
	{
		// Pieces are written only here, so a run stopped by -1 or by depth leaves the held one
		// out.
		written_ += held_;
		if (next_ == pieces_.size())
			return false;
		held_ = pieces_[next_++];
		pos_ = 0;
		return true;
	}

	Ending End(int result)
	{
		result_ = result;
		return Ending::kRunOver;
	}

	// With a plain span inside a language span, level 1 drops and level 2 keeps: the first closing
	// tag stays and ends level 2, the second is erased by level 1, giving removed 1 and depth 2.
	Ending Level(Mode mode, std::size_t depth)
	{
		deepest_ = std::max(deepest_, depth);
		if (depth > maxDepth_)
			return End(0);
		for (;;) {
			if (pos_ == held_.size()) {
				if (!NextPiece())
					return End(0);
			} else if (At("<SPAN LANG=")) {
				if (!Cut(true))
					return End(-1);
				++removed_;
				if (Level(Mode::kDrop, depth + 1) == Ending::kRunOver)
					return Ending::kRunOver;
			} else if (At("</SPAN")) {
				if (mode == Mode::kDrop)
					return Cut(false) ? Ending::kClosed : End(-1);
				// A partial match such as "</" leaves fewer than 6 bytes.
				pos_ = std::min(pos_ + 6, held_.size());
				if (mode == Mode::kKeep)
					return Ending::kClosed;
			} else if (At("<SPAN")) {
				++pos_;
				if (Level(Mode::kKeep, depth + 1) == Ending::kRunOver)
					return Ending::kRunOver;
			} else {
				++pos_;
			}
		}
	}

	std::vector<std::string> pieces_;
	std::size_t maxDepth_;
	std::size_t next_ = 0;
	std::string held_;
	std::size_t pos_ = 0;
	std::string written_;
	int result_ = 0;
	int removed_ = 0;
	std::size_t deepest_ = 0;
};

}  // namespace

std::string DecodeTextMode(std::string_view bytes)
{
	std::string text;
	for (std::size_t i = 0; i < bytes.size(); ++i) {
		// Only the CR right before an LF goes: CR CR LF becomes CR LF.
		bool pairedCr = bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n';
		if (!pairedCr)
			text += bytes[i];
	}
	return text;
}

std::string EncodeTextMode(std::string_view text)
{
	std::string bytes;
	for (char c : text) {
		if (c == '\n')
			bytes += '\r';
		bytes += c;
	}
	return bytes;
}

std::vector<std::string> CutIntoPieces(std::string_view text)
{
	std::vector<std::string> pieces;
	std::string piece;
	for (char c : text) {
		piece += c;
		// 4,094 bytes and an LF make one piece; 4,095 and an LF make two, the second just the LF.
		if (c == '\n' || piece.size() == 4095) {
			pieces.push_back(piece);
			piece.clear();
		}
	}
	if (!piece.empty())
		pieces.push_back(piece);
	return pieces;
}

namespace {

// Whether each LF of the file, in order, was the end of a CR LF.
std::vector<bool> LineFeedsAfterCr(std::string_view bytes)
{
	std::vector<bool> afterCr;
	for (std::size_t i = 0; i < bytes.size(); ++i) {
		if (bytes[i] == '\n')
			afterCr.push_back(i > 0 && bytes[i - 1] == '\r');
	}
	return afterCr;
}

std::string WithLineEndsOfTheFile(const std::string& text, std::string_view fileBytes)
{
	std::vector<bool> afterCr = LineFeedsAfterCr(fileBytes);
	std::string bytes;
	std::size_t lineFeeds = 0;
	for (char c : text) {
		// The count moves on LFs only, and at() throws if text has more of them than the file.
		if (c == '\n' && afterCr.at(lineFeeds++))
			bytes += '\r';
		bytes += c;
	}
	return bytes;
}

}  // namespace

ModelRun ModelStrip(std::string_view fileBytes, LineEnds lineEnds, std::size_t maxDepth)
{
	ModelRun run = ModelWalk(CutIntoPieces(DecodeTextMode(fileBytes)), maxDepth).Run();
	run.bytes = lineEnds == kBareLfAsCrLf ? EncodeTextMode(run.written)
	                                      : WithLineEndsOfTheFile(run.written, fileBytes);
	return run;
}
