/*
 * Folds the errors of one scan and of closing its two streams into a single result.
 */
#include "filejob/scan_and_close.h"

#include <cerrno>

#include "strip/block_reader.h"
#include "strip/block_writer.h"
#include "strip/strip_spans.h"
#include "strip/strip_tags.h"

int ScanAndClose(bool wholeTags, LineEnds lineEnds, BlockReader* input, BlockWriter* output,
    std::int64_t* removed, StripStop* stop)
{
	// Stands when either stream is null; *removed and *stop are then untouched.
	int result = ENOMEM;
	if (input != nullptr && output != nullptr)
		result = wholeTags ? StripTags(input, output, lineEnds, removed) :
		                     StripSpans(input, output, lineEnds, removed, stop);
	int read = input != nullptr ? CloseBlockReader(input) : 0;
	int written = output != nullptr ? CloseBlockWriter(output) : 0;
	if (result != 0)
		return result;
	// Reached only when both streams were given, as a null one leaves ENOMEM above.
	return written != 0 ? written : read;
}
