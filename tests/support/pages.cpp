#include "tests/support/pages.h"

#include "tests/support/strip_model.h"

std::string LargePage(std::size_t size)
{
	std::string page;
	for (int line = 0; page.size() < size; ++line) {
		if (line % 10 == 0)
			page += "<p><span lang=\"en\">" + std::to_string(line) + "</span></p>\n";
		else
			page += "<p>plain text of line " + std::to_string(line) + ", nothing to remove</p>\n";
	}
	return page;
}

std::string CleanedBytes(const std::string& page)
{
	return ModelStrip(page, SystemLineEnds()).bytes;
}
