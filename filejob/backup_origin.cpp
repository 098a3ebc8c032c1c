#include "filejob/backup_origin.h"

#include <cstdint>
#include <initializer_list>

#include "filejob/scan_and_close.h"
#include "filejob/scan_sinks.h"
#include "platform/files.h"
#include "filejob/file_blocks.h"
#include "strip/block_reader.h"
#include "strip/block_writer.h"

namespace {

// The scan of the open file from, from its start, compared with the file
// at page.
bool ScanOfFileGivesPage(const OpenedPage& from, const char* page, bool wholeTags, LineEnds lineEnds)
{
	OpenedPage to;
	if (SeekFile(from.file, 0) != 0 || OpenPage(page, &to) != 0)
		return false;
	PageCompare compare{.page = to.file, .differs = false};
	BlockReader* input = OpenBlockFileReader(from.file, from.size);
	BlockWriter* output = OpenBlockWriter(CompareChannel(&compare), kDefaultBlockSize, false);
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
