// Inputs with the output, result and count the stripper must give: the
// unit tests run them through the stripper and through the model, and the
// fuzz target starts from them.
#ifndef QUELLMARK_TESTS_SUPPORT_STRIP_CASES_H
#define QUELLMARK_TESTS_SUPPORT_STRIP_CASES_H

#include <cstddef>
#include <iosfwd>
#include <string>

struct StripCase {
	const char* name;
	std::string input;
	std::string output;  // with LF line ends; written out as CR LF
	int result;
	int removed;
};

extern const StripCase kStripCases[];
extern const std::size_t kStripCaseCount;

// The same for the whole-tag scan. For a result of -1, output is what comes
// before the part that never ends; the scan may have written some of that
// part too.
extern const StripCase kTagCases[];
extern const std::size_t kTagCaseCount;

// Test lists name a case rather than dump its bytes.
void PrintTo(const StripCase& c, std::ostream* out);

#endif
