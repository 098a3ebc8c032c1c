#include "filejob/tags_left.h"

#include <cerrno>

#include "platform/platform.h"
#include "platform/byte_channel.h"
#include "strip/block_reader.h"
#include "strip/block_writer.h"
#include "strip/strip_tags.h"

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
	ByteChannel channel{nullptr, DiscardBytes, nullptr, nullptr};
	BlockReader* input = OpenBlockFileReader(page.file, page.size);
	BlockWriter* output = OpenBlockWriter(channel, kDefaultBlockSize, false);
	int result = ENOMEM;
	if (input != nullptr && output != nullptr)
		result = StripTags(input, output, kKeepLineEnds, count);  // only counted
	if (input != nullptr)
		CloseBlockReader(input);
	if (output != nullptr)
		CloseBlockWriter(output);
	CloseFile(page.file);
	return result;
}
