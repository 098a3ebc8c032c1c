// A page saved as UTF-16 (Word's "Unicode" web page) holds every ASCII
// byte with a zero byte beside it: no scan of code-page bytes finds its
// tags, and cleaning it would only report that none was there.
#ifndef QUELLMARK_FILEJOB_PAGE_ENCODING_H
#define QUELLMARK_FILEJOB_PAGE_ENCODING_H

#include "platform/files.h"

// True when the open page begins with a UTF-16 byte-order mark (FF FE or
// FE FF). The page is read from its start and left at its start again.
bool IsUtf16Page(FileHandle page);

#endif
