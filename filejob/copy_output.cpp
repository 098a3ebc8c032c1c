/*
 * Carries the writer's blocks into the file and trails the write-back one block behind, by two
 * counts in the caller's CopyOutput.
 */
#include "filejob/copy_output.h"

namespace {

int WriteBlock(void* context, const unsigned char* bytes, std::size_t size)
{
	auto* output = static_cast<CopyOutput*>(context);
	int error = WriteFileBytes(output->file, bytes, size);
	if (error != 0)
		return error;
	// Nothing to start on the first block; with 100-byte blocks, the second call starts bytes 0 to
	// 99.
	if (output->written > output->started) {
		StartWriteBackOf(output->file, output->started, output->written - output->started);
		output->started = output->written;
	}
	output->written += static_cast<std::int64_t>(size);
	return 0;
}

}  // namespace

ByteChannel CopyOutputChannel(CopyOutput* output)
{
	return ByteChannel{.read = nullptr, .write = WriteBlock, .close = nullptr, .context = output,
	    .threadStart = KeepSignalsFromThisThread};
}
