// The pages below a folder: every .htm or .html regular file, in byte
// order of names, folder by folder (a folder's own pages first, then each
// of its subfolders in turn). Links to folders and to pages are named and
// not followed, and what is found is opened in the folder the walk holds
// open, never through a link put there meanwhile (a link named by the
// user, the folder given included, is followed); folders whose names
// begin with a dot (".git") and the editor's metadata folders
// ("_vti_cnf"), which hold one small non-HTML file per page under the
// page's own name, are passed over without a word; a folder the system
// marks hidden (on Windows the hidden or system attribute) is passed over
// with one line. Nothing is printed for the other files passed. Each name
// is opened exactly as listed.
//
// A path is of one kind throughout (see UsePathKind): below a folder of the
// code page's kind, a name the code page cannot hold makes its page's or
// subfolder's path UTF-8, the folder part converted too. Such names sort
// after the names the code page holds, each group in byte order of its
// own bytes; below a UTF-8 folder every name is UTF-8, in byte order.
#ifndef QUELLMARK_FILEJOB_WALK_FOLDER_H
#define QUELLMARK_FILEJOB_WALK_FOLDER_H

#include <cstdint>

// Both calls are made with the kind of their path in use.
struct WalkVisitor {
	void (*page)(void* context, const char* path);
	// After its line is printed; the walk goes on with the next folder.
	void (*unreadableFolder)(void* context, const char* folder);
	void* context;
	// The names that page is called for; null for pages (IsHtmlName).
	bool (*takes)(const char* name) = nullptr;
	// For each regular file named as a backup is (ending in ".bak"), after
	// the folder's pages, where it is not null.
	void (*backup)(void* context, const char* path) = nullptr;
};

// True for a folder name the walk passes over.
bool IsSkippedFolderName(const char* name);

// WalkFolder's result, nothing printed, for a path that is no folder, or
// that cannot be opened and is named like a page: the file job's to report.
constexpr std::int64_t kNotWalked = -1;
// WalkFolder's result for any other path that cannot be opened, said so.
constexpr std::int64_t kNotOpened = -2;

// Calls the visitor for each page found below folder, a path of the
// current kind, which is in use again at the end; returns how many.
// A folder with no page anywhere below it gets one line saying so; a path
// that cannot be opened (one that does not exist included) gets "Could
// not open" with the system's reason.
std::int64_t WalkFolder(const char* folder, const WalkVisitor& visitor);

// Calls visit for the page at path, met earlier in the walk of folder:
// each folder on the way below folder is opened in its parent without
// following a link, and the page is found in the last, as the walk found
// it. A folder on the way that is a link now, or cannot be opened, gets
// the walk's line for it; the result is then its error, else 0.
int RevisitPage(const char* folder, const char* path, void (*visit)(void* context, const char* path),
    void* context);

#endif
