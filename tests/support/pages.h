// Pages made up for the end-to-end tests, and what cleaning them gives.
#ifndef QUELLMARK_TESTS_SUPPORT_PAGES_H
#define QUELLMARK_TESTS_SUPPORT_PAGES_H

#include <cstddef>
#include <string>

// At least size bytes of LF lines, a language span in every tenth line.
std::string LargePage(std::size_t size);

// The file bytes cleaning the page's bytes must give, by the model, with
// the line ends of this system.
std::string CleanedBytes(const std::string& page);

// The line a line-scan job adds for a page that now holds fileBytes: how
// many language tags the whole-tag model still removes; "" for none.
std::string TagsLeftLine(const std::string& fileBytes);

#endif
