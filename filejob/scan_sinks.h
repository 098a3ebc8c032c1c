// Where a scan writes when it writes no copy on disk: nowhere, as a count
// needs; against a file, as the test of a backup needs; or into memory,
// which a later scan or a diff reads back.
#ifndef QUELLMARK_FILEJOB_SCAN_SINKS_H
#define QUELLMARK_FILEJOB_SCAN_SINKS_H

#include <cstddef>
#include <string>

#include "platform/files.h"
#include "strip/byte_channel.h"

// Takes every byte and keeps none.
ByteChannel DiscardChannel();

// Compares what is written with the next bytes of page, an open file: the
// first block that differs, or an end before the page's, stops the scan
// with a write error, and differs is set.
struct PageCompare {
	FileHandle page;
	bool differs;
};

ByteChannel CompareChannel(PageCompare* compare);

// Keeps what is written in bytes, and reads it back from at, which a seek
// moves.
struct HeldText {
	std::string bytes;
	std::size_t at = 0;  // the next byte read
};

ByteChannel HeldChannel(HeldText* held);

#endif
