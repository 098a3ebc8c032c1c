// --remove-backups: once a site looks right, each page's backup that
// provably holds that page's original goes, as do the partial copies of
// pages in "Error -1"; every other .bak and .tmp stays, with a line that
// says why, for it may be the user's own.
#ifndef QUELLMARK_CONSOLE_REMOVE_BACKUPS_H
#define QUELLMARK_CONSOLE_REMOVE_BACKUPS_H

#include <vector>

// Walks each path as a run does (a page named stands for itself and the
// files beside it of its names); with checkOnly it removes nothing and
// says what it would. Returns the exit status: 1 when anything was left.
int RemoveBackups(const std::vector<const char*>& paths, bool checkOnly);

#endif
