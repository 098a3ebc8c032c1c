// The writer hands over the block it has, not a copy of it: a write waits
// until the reader has taken every byte, so one block at a time is in the
// pipe and no memory grows with the page.
#include "filejob/scan_pipe.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <new>
#include <thread>

#include "platform/files.h"
#include "strip/block_reader.h"
#include "strip/block_writer.h"

struct ScanPipe {
	PipedScan scan;
	void* context;
	std::thread thread;
	std::mutex lock;
	std::condition_variable changed;
	const unsigned char* pending = nullptr;  // bytes written and not yet read
	std::size_t left = 0;
	bool ended = false;  // the scan has written its last byte
	int result = 0;
};

namespace {

int WriteToPipe(void* context, const unsigned char* bytes, std::size_t size)
{
	auto* pipe = static_cast<ScanPipe*>(context);
	std::unique_lock<std::mutex> held(pipe->lock);
	pipe->pending = bytes;
	pipe->left = size;
	pipe->changed.notify_all();
	pipe->changed.wait(held, [pipe] { return pipe->left == 0; });
	return 0;
}

long ReadFromPipe(void* context, unsigned char* buffer, std::size_t size, int*)
{
	auto* pipe = static_cast<ScanPipe*>(context);
	std::unique_lock<std::mutex> held(pipe->lock);
	pipe->changed.wait(held, [pipe] { return pipe->left > 0 || pipe->ended; });
	std::size_t n = pipe->left < size ? pipe->left : size;
	if (n == 0)
		return 0;
	std::memcpy(buffer, pipe->pending, n);
	pipe->pending += n;
	pipe->left -= n;
	if (pipe->left == 0)
		pipe->changed.notify_all();
	return static_cast<long>(n);
}

void RunScan(ScanPipe* pipe)
{
	KeepSignalsFromThisThread();
	ByteChannel channel{.read = nullptr, .write = WriteToPipe, .close = nullptr, .context = pipe};
	BlockWriter* output = OpenBlockWriter(channel, kDefaultBlockSize, false);
	int result = ENOMEM;
	if (output != nullptr) {
		result = pipe->scan(pipe->context, output);
		int closed = CloseBlockWriter(output);
		if (result == 0)
			result = closed;
	}
	std::lock_guard<std::mutex> held(pipe->lock);
	pipe->result = result;
	pipe->ended = true;
	pipe->changed.notify_all();
}

}  // namespace

ScanPipe* OpenScanPipe(PipedScan scan, void* context)
{
	auto* pipe = new (std::nothrow) ScanPipe;
	if (pipe == nullptr)
		return nullptr;
	pipe->scan = scan;
	pipe->context = context;
	// A system that gives no thread says so by throwing; the caller then
	// holds the copy instead.
	try {
		pipe->thread = std::thread(RunScan, pipe);
	} catch (const std::system_error&) {
		delete pipe;
		return nullptr;
	}
	return pipe;
}

ByteChannel ScanPipeReader(ScanPipe* pipe)
{
	return ByteChannel{.read = ReadFromPipe, .write = nullptr, .close = nullptr, .context = pipe};
}

int CloseScanPipe(ScanPipe* pipe)
{
	unsigned char rest[64 * 1024];
	int error = 0;
	while (ReadFromPipe(pipe, rest, sizeof rest, &error) > 0) {
	}
	pipe->thread.join();
	int result = pipe->result;
	delete pipe;
	return result;
}
