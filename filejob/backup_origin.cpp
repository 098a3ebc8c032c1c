#include "filejob/backup_origin.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "filejob/scan_and_close.h"
#include "platform/files.h"
#include "filejob/file_blocks.h"
#include "strip/block_reader.h"
#include "strip/block_writer.h"

namespace {

// The scan's output as a channel that compares each block with the next
// bytes of the page and writes nothing.
struct PageCompare {
	FileHandle page;
	bool differs;
};

// The write error that stops a scan at the first byte that differs.
constexpr int kDiffers = -100;

char gPageBytes[64 * 1024];

// Fills size bytes of gPageBytes from the page; fewer at its end.
std::size_t ReadPage(PageCompare* compare, std::size_t size)
{
	std::size_t got = 0;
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
		std::size_t n = size < sizeof gPageBytes ? size : sizeof gPageBytes;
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

// The scan of the open file from, from its start, compared with the file
// at page.
bool ScanOfFileGivesPage(const OpenedPage& from, const char* page, bool wholeTags, LineEnds lineEnds)
{
	OpenedPage to;
	if (SeekFile(from.file, 0) != 0 || OpenPage(page, &to) != 0)
		return false;
	PageCompare compare{.page = to.file, .differs = false};
	ByteChannel channel{.read = nullptr, .write = CompareWithPage, .close = ComparePageEnd,
	    .context = &compare};
	BlockReader* input = OpenBlockFileReader(from.file, from.size);
	BlockWriter* output = OpenBlockWriter(channel, kDefaultBlockSize, false);
	std::int64_t removed = 0;
	int result = ScanAndClose(wholeTags, lineEnds, input, output, &removed);
	CloseFile(to.file);
	return result == 0 && !compare.differs;
}

bool ScanGivesPage(const char* backup, const char* page, bool wholeTags, LineEnds lineEnds)
{
	OpenedPage from;
	if (OpenPage(backup, &from) != 0)
		return false;
	bool gives = ScanOfFileGivesPage(from, page, wholeTags, lineEnds);
	CloseFile(from.file);
	return gives;
}

}  // namespace

// Either scan under either rule for line ends: an earlier run may have
// written them either way.
bool IsOriginalOf(const char* backup, const char* page)
{
	for (LineEnds lineEnds : {kKeepLineEnds, kBareLfAsCrLf}) {
		if (ScanGivesPage(backup, page, false, lineEnds) || ScanGivesPage(backup, page, true, lineEnds))
			return true;
	}
	return false;
}

bool WholeTagScanGivesPage(const OpenedPage& source, const char* page, LineEnds lineEnds)
{
	return ScanOfFileGivesPage(source, page, true, lineEnds);
}
