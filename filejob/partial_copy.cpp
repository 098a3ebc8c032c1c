/*
 * Tells whether a temporary file could be made again from its page, by repeating the page's scan
 * into memory and comparing bytes. The temporary is read once; the page is opened and scanned anew
 * for each pairing of line-end and tag settings until one matches.
 */
#include "filejob/partial_copy.h"

#include <cstdint>
#include <initializer_list>
#include <string>

#include "filejob/scan_and_close.h"
#include "filejob/file_blocks.h"
#include "platform/files.h"
#include "strip/block_reader.h"
#include "strip/block_writer.h"
#include "strip/strip_spans.h"

namespace {

bool ReadWholeFile(const char* path, std::string* bytes)
{
	OpenedPage file;
	if (OpenPage(path, &file) != 0)
		return false;
	char block[64 * 1024];
	long got = 0;
	int error = 0;
	// A negative count ends the loop too, so only a last read of exactly 0 means the whole file is
	// in bytes.
	while ((got = ReadFileBytes(file.file, block, sizeof block, &error)) > 0)
		bytes->append(block, static_cast<std::size_t>(got));
	CloseFile(file.file);
	return got == 0;
}

int AppendToText(void* context, const unsigned char* bytes, std::size_t size)
{
	static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), size);
	return 0;
}

// What the scan writes before it stops, when it stops in "Error -1".
bool PartialCopyOfScan(const char* page, bool wholeTags, LineEnds lineEnds, std::string* copy)
{
	OpenedPage from;
	if (OpenPage(page, &from) != 0)
		return false;
	ByteChannel channel{.read = nullptr, .write = AppendToText, .close = nullptr, .context = copy};
	BlockReader* input = OpenBlockFileReader(from.file, from.size);
	BlockWriter* output = OpenBlockWriter(channel, kDefaultBlockSize, false);
	std::int64_t removed = 0;
	int result = ScanAndClose(wholeTags, lineEnds, input, output, &removed);
	CloseFile(from.file);
	// A scan that ends any other way is no match, even if its bytes are equal.
	return result == kStripTagUnended;
}

}  // namespace

bool IsPartialCopyOf(const char* temporary, const char* page)
{
	std::string held;
	if (!ReadWholeFile(temporary, &held))
		return false;
	for (LineEnds lineEnds : {kKeepLineEnds, kBareLfAsCrLf}) {
		for (bool wholeTags : {false, true}) {
			// Fresh for each pass, since the scan's output is appended.
			std::string copy;
			if (PartialCopyOfScan(page, wholeTags, lineEnds, &copy) && copy == held)
				return true;
		}
	}
	return false;
}
