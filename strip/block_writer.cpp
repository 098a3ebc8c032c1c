// The writer thread takes one block at a time; the scan waits for it only
// when it has filled the other block too. Every block is written whole and
// in order, so the output does not depend on how the two threads meet.
#include "strip/block_writer.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "strip/block_reader.h"
#include "strip/run_buffers.h"

namespace {

constexpr std::size_t kSmallestBlock = 8 * 1024;

}  // namespace

struct BlockWriter {
	ByteChannel channel;
	std::size_t blockSize;
	bool overlapped;
	char* blocks[2];
	int filling;
	std::size_t used;
	int error;

	// Shared with the writer thread, under the lock.
	std::thread thread;
	std::mutex lock;
	std::condition_variable changed;
	const char* sent;  // the block handed over and not yet written
	std::size_t sentSize;
	bool stopping;
	int threadError;
};

namespace {

void SendBlock(BlockWriter* w);
bool StartThread(BlockWriter* w);
void WriteSentBlocks(BlockWriter* w);
void WriteInLine(BlockWriter* w, const char* bytes, std::size_t size);
void WaitForSentBlock(BlockWriter* w);

}  // namespace

BlockWriter* OpenBlockWriter(ByteChannel channel, std::size_t blockSize, bool overlapped)
{
	if (blockSize < kSmallestBlock)
		blockSize = kSmallestBlock;
	auto* w = new (std::nothrow) BlockWriter{};
	if (w == nullptr)
		return nullptr;
	w->blocks[0] = static_cast<char*>(TakeRunBuffer(blockSize));
	if (w->blocks[0] == nullptr) {
		delete w;
		return nullptr;
	}
	w->channel = channel;
	w->blockSize = blockSize;
	w->overlapped = overlapped;
	return w;
}

char* ReserveOutput(BlockWriter* w, std::size_t n)
{
	if (w->blockSize - w->used < n)
		SendBlock(w);
	return w->blocks[w->filling] + w->used;
}

void CommitOutput(BlockWriter* w, const char* end)
{
	w->used = static_cast<std::size_t>(end - w->blocks[w->filling]);
}

void WriteOutput(BlockWriter* w, const char* bytes, std::size_t size)
{
	while (size > 0) {
		if (w->used == w->blockSize)
			SendBlock(w);
		std::size_t room = w->blockSize - w->used;
		std::size_t n = size < room ? size : room;
		std::memcpy(w->blocks[w->filling] + w->used, bytes, n);
		w->used += n;
		bytes += n;
		size -= n;
	}
}

// Runs up to each LF that the rule changes go out in one copy: CR LF pages
// have none.
void WriteOutputLines(BlockWriter* w, const char* bytes, std::size_t size, char before, LineEnds lineEnds)
{
	std::size_t from = 0;
	std::size_t at = 0;
	while (lineEnds == kBareLfAsCrLf && at < size) {
		const void* found = std::memchr(bytes + at, '\n', size - at);
		if (found == nullptr)
			break;
		at = static_cast<std::size_t>(static_cast<const char*>(found) - bytes);
		if (WritesCrLf(lineEnds, bytes, at, before)) {
			WriteOutput(w, bytes + from, at - from);
			WriteOutput(w, "\r", 1);
			from = at;
		}
		++at;
	}
	WriteOutput(w, bytes + from, size - from);
}

int BlockWriterError(const BlockWriter* w)
{
	return w->error;
}

int CloseBlockWriter(BlockWriter* w)
{
	// A page that never filled a block has no thread, and starts none
	// for its last write.
	if (!w->thread.joinable())
		w->overlapped = false;
	SendBlock(w);
	if (w->thread.joinable()) {
		WaitForSentBlock(w);
		{
			std::lock_guard<std::mutex> held(w->lock);
			w->stopping = true;
		}
		w->changed.notify_all();
		w->thread.join();
	}
	int closed = w->channel.close ? w->channel.close(w->channel.context) : 0;
	int result = w->error != 0 ? w->error : closed;
	GiveBackRunBuffer(w->blocks[0], w->blockSize);
	GiveBackRunBuffer(w->blocks[1], w->blockSize);
	delete w;
	return result;
}

namespace {

// Sends the filled block off: to the thread once it runs (the first full
// block starts it; without memory for a second block, writes stay in line).
void SendBlock(BlockWriter* w)
{
	std::size_t size = w->used;
	w->used = 0;
	if (size == 0 || w->error != 0)
		return;
	if (w->overlapped && !w->thread.joinable() && !StartThread(w))
		w->overlapped = false;
	if (!w->overlapped) {
		WriteInLine(w, w->blocks[0], size);
		return;
	}
	WaitForSentBlock(w);
	if (w->error != 0)
		return;
	{
		std::lock_guard<std::mutex> held(w->lock);
		w->sent = w->blocks[w->filling];
		w->sentSize = size;
	}
	w->changed.notify_all();
	w->filling = 1 - w->filling;
}

// A system that gives no thread (a process limit, no memory for its stack)
// says so by throwing; the page is then written on this thread alone.
bool StartThread(BlockWriter* w)
{
	w->blocks[1] = static_cast<char*>(TakeRunBuffer(w->blockSize));
	if (w->blocks[1] == nullptr)
		return false;
	try {
		w->thread = std::thread(WriteSentBlocks, w);
	} catch (const std::system_error&) {
		return false;
	}
	return true;
}

void WriteSentBlocks(BlockWriter* w)
{
	if (w->channel.threadStart != nullptr)
		w->channel.threadStart();
	std::unique_lock<std::mutex> held(w->lock);
	for (;;) {
		w->changed.wait(held, [w] { return w->sent != nullptr || w->stopping; });
		if (w->sent == nullptr)
			return;
		const char* bytes = w->sent;
		std::size_t size = w->sentSize;
		held.unlock();
		int error = w->channel.write(w->channel.context,
		    reinterpret_cast<const unsigned char*>(bytes), size);
		held.lock();
		if (error != 0 && w->threadError == 0)
			w->threadError = error;
		w->sent = nullptr;
		w->changed.notify_all();
	}
}

void WriteInLine(BlockWriter* w, const char* bytes, std::size_t size)
{
	int error = w->channel.write(w->channel.context, reinterpret_cast<const unsigned char*>(bytes), size);
	if (error != 0)
		w->error = error;
}

// Waits for the block handed over to be written, and learns its error.
void WaitForSentBlock(BlockWriter* w)
{
	std::unique_lock<std::mutex> held(w->lock);
	w->changed.wait(held, [w] { return w->sent == nullptr; });
	if (w->error == 0)
		w->error = w->threadError;
}

}  // namespace
