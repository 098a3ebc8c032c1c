// Whether a file system's journal commits each file's data before any
// rename that comes after it, as ext4's does in its ordered and journal
// modes.
#ifndef QUELLMARK_PLATFORM_POSIX_JOURNAL_ORDER_H
#define QUELLMARK_PLATFORM_POSIX_JOURNAL_ORDER_H

// True when ext4's list of a mount's options (one a line, as in
// /proc/fs/ext4/DEVICE/options) names a journal that orders data: ordered
// or journal mode. Without a journal the list names no data mode at all.
bool OptionsOrderData(const char* options);

#endif
