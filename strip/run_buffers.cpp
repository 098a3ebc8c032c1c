#include "strip/run_buffers.h"

#include <cstdlib>
#include <mutex>

namespace {

// A job holds at most four large buffers: the reader's window, the
// writer's two blocks and the marks.
constexpr int kKeptBuffers = 4;

struct KeptBuffer {
	void* bytes;
	std::size_t size;
};

std::mutex gLock;
KeptBuffer gKept[kKeptBuffers];
int gNextOut;  // the slot a buffer of a new size replaces when all are kept

}  // namespace

void* TakeRunBuffer(std::size_t size)
{
	{
		std::lock_guard<std::mutex> held(gLock);
		for (KeptBuffer& kept : gKept) {
			if (kept.bytes != nullptr && kept.size == size) {
				void* bytes = kept.bytes;
				kept.bytes = nullptr;
				return bytes;
			}
		}
	}
	return std::malloc(size);
}

void GiveBackRunBuffer(void* buffer, std::size_t size)
{
	if (buffer == nullptr)
		return;
	void* out = nullptr;
	{
		std::lock_guard<std::mutex> held(gLock);
		KeptBuffer* slot = nullptr;
		for (KeptBuffer& kept : gKept) {
			if (kept.bytes == nullptr) {
				slot = &kept;
				break;
			}
		}
		if (slot == nullptr) {
			slot = &gKept[gNextOut];
			gNextOut = (gNextOut + 1) % kKeptBuffers;
			out = slot->bytes;
		}
		*slot = KeptBuffer{buffer, size};
	}
	std::free(out);
}
