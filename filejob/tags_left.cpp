#include "filejob/tags_left.h"

#include "filejob/scan_and_close.h"
#include "platform/files.h"
#include "filejob/file_blocks.h"
#include "strip/block_reader.h"
#include "strip/block_writer.h"

namespace {

int DiscardBytes(void*, const unsigned char*, std::size_t)
{
	return 0;
}

}  // namespace

int CountTagsLeft(const char* path, std::int64_t* count)
{
	*count = 0;
	OpenedPage page;
	int error = OpenPage(path, &page);
	if (error != 0)
		return error;
	ByteChannel channel{.read = nullptr, .write = DiscardBytes, .close = nullptr, .context = nullptr};
	BlockReader* input = OpenBlockFileReader(page.file, page.size);
	BlockWriter* output = OpenBlockWriter(channel, kDefaultBlockSize, false);
	// Only counted: the line ends written do not matter.
	int result = ScanAndClose(true, kKeepLineEnds, input, output, count);
	CloseFile(page.file);
	return result;
}
