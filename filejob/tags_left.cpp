/*
 * Opens a page and runs the whole-tag scan over it for the count alone, the cleaned bytes going to
 * a channel that drops them.
 */
#include "filejob/tags_left.h"

#include "filejob/scan_and_close.h"
#include "filejob/scan_sinks.h"
#include "platform/files.h"
#include "filejob/file_blocks.h"
#include "strip/block_reader.h"
#include "strip/block_writer.h"

int CountTagsLeft(const char* path, std::int64_t* count)
{
	*count = 0;
	OpenedPage page;
	int error = OpenPage(path, &page);
	if (error != 0)
		return error;
	BlockReader* input = OpenBlockFileReader(page.file, page.size);
	BlockWriter* output = OpenBlockWriter(DiscardChannel(), kDefaultBlockSize, false);
	// Only counted: the line ends written do not matter.
	int result = ScanAndClose(true, kKeepLineEnds, input, output, count);
	// Closed only after the scan, as the reader was opened on this handle.
	CloseFile(page.file);
	return result;
}
