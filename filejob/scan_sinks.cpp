/*
 * Wraps plain functions and a context pointer into channels; the caller owns the context and keeps
 * it alive while the channel is used. The comparing channel reads the page forward in step with
 * the writes, through one static buffer, so two comparisons must not run at once. The held channel
 * appends at the end and reads from a position of its own.
 */
#include "filejob/scan_sinks.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

int DiscardBytes(void*, const unsigned char*, std::size_t)
{
	return 0;
}

// The write error that stops a scan at the first byte that differs.
constexpr int kDiffers = -100;

char gPageBytes[64 * 1024];

// Fills size bytes of gPageBytes from the page; fewer at its end.
std::size_t ReadPage(PageCompare* compare, std::size_t size)
{
	std::size_t got = 0;
	// One read may give less than asked, so reading goes on until size bytes are there or none
	// come.
	while (got < size) {
		int error = 0;
		long n = ReadFileBytes(compare->page, gPageBytes + got, size - got, &error);
		if (n <= 0)
			break;
		got += static_cast<std::size_t>(n);
	}
	return got;
}

int CompareWithPage(void* context, const unsigned char* bytes, std::size_t size)
{
	auto* compare = static_cast<PageCompare*>(context);
	while (size > 0) {
		// A block larger than the buffer is compared in parts: 100 KB as 64 KB, then 36 KB.
		std::size_t n = size < sizeof gPageBytes ? size : sizeof gPageBytes;
		// A page that ends early or fails to read gives fewer than n bytes and counts as
		// differing.
		if (ReadPage(compare, n) != n || std::memcmp(gPageBytes, bytes, n) != 0) {
			compare->differs = true;
			return kDiffers;
		}
		bytes += n;
		size -= n;
	}
	return 0;
}

// The output ended: the page must end there too.
int ComparePageEnd(void* context)
{
	auto* compare = static_cast<PageCompare*>(context);
	if (ReadPage(compare, 1) != 0)
		compare->differs = true;
	return compare->differs ? kDiffers : 0;
}

long ReadHeld(void* context, unsigned char* buffer, std::size_t size, int*)
{
	auto* held = static_cast<HeldText*>(context);
	std::size_t n = held->bytes.size() - held->at;
	if (n > size)
		n = size;
	std::memcpy(buffer, held->bytes.data() + held->at, n);
	held->at += n;
	return static_cast<long>(n);
}

int SeekHeld(void* context, std::int64_t offset)
{
	auto* held = static_cast<HeldText*>(context);
	// An offset equal to the size is allowed: the next read then gives 0, the end.
	if (offset < 0 || static_cast<std::uint64_t>(offset) > held->bytes.size())
		return EINVAL;
	held->at = static_cast<std::size_t>(offset);
	return 0;
}

int WriteHeld(void* context, const unsigned char* bytes, std::size_t size)
{
	auto* held = static_cast<HeldText*>(context);
	held->bytes.append(reinterpret_cast<const char*>(bytes), size);
	return 0;
}

}  // namespace

ByteChannel DiscardChannel()
{
	return ByteChannel{.read = nullptr, .write = DiscardBytes, .close = nullptr, .context = nullptr};
}

ByteChannel CompareChannel(PageCompare* compare)
{
	return ByteChannel{.read = nullptr, .write = CompareWithPage, .close = ComparePageEnd,
	    .context = compare};
}

ByteChannel HeldChannel(HeldText* held)
{
	return ByteChannel{.read = ReadHeld, .write = WriteHeld, .close = nullptr, .context = held,
	    .seek = SeekHeld};
}
