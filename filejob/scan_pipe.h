// One scan's copy read by another scan as it is written, never held whole:
// the writing scan runs on a thread of its own and hands each block it
// writes to the reader, waiting until the reader has taken it.
#ifndef QUELLMARK_FILEJOB_SCAN_PIPE_H
#define QUELLMARK_FILEJOB_SCAN_PIPE_H

#include "strip/byte_channel.h"

struct BlockWriter;
struct ScanPipe;

// The writing scan: writes its copy into output and returns its result.
using PipedScan = int (*)(void* context, BlockWriter* output);

// Starts scan on its thread; nullptr without memory or a thread.
ScanPipe* OpenScanPipe(PipedScan scan, void* context);

// The reading end: reads give the copy's bytes as they come, then 0 at
// its end. It has no seek: what has been read is gone.
ByteChannel ScanPipeReader(ScanPipe* pipe);

// Reads away whatever the reader left, waits for the scan to end and
// frees the pipe: the scan's result, a failed write included.
int CloseScanPipe(ScanPipe* pipe);

#endif
