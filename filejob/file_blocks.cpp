/*
 * Adapts the platform's file calls to the channel that block readers and writers work through; the
 * handle itself travels as the context pointer, so no object must be kept alive beside the open
 * file.
 */
#include "filejob/file_blocks.h"

#include "strip/block_writer.h"

namespace {

long FileRead(void* context, unsigned char* buffer, std::size_t size, int* error)
{
	return ReadFileBytes(reinterpret_cast<FileHandle>(context), buffer, size, error);
}

int FileWrite(void* context, const unsigned char* bytes, std::size_t size)
{
	return WriteFileBytes(reinterpret_cast<FileHandle>(context), bytes, size);
}

int FileSeek(void* context, std::int64_t offset)
{
	return SeekFile(reinterpret_cast<FileHandle>(context), offset);
}

}  // namespace

ByteChannel FileChannelLeftOpen(FileHandle file)
{
	// The null close is what leaves the file open when the reader or writer over it closes.
	return ByteChannel{FileRead, FileWrite, nullptr, reinterpret_cast<void*>(file), FileSeek,
	    KeepSignalsFromThisThread};
}

BlockReader* OpenBlockFileReader(FileHandle file, std::int64_t size)
{
	return OpenBlockReader(FileChannelLeftOpen(file), kDefaultBlockSize, size);
}

BlockWriter* OpenBlockFileWriter(FileHandle file)
{
	return OpenBlockWriter(FileChannelLeftOpen(file), kDefaultBlockSize, true);
}
