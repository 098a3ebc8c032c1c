/*
 * Makes test pages and works out what cleaning them should give from the models, ModelStrip for
 * the line scan and ModelStripTags for the whole-tag scan.
 */
#include "filejob/system_line_ends.h"
#include "tests/support/pages.h"

#include "tests/support/strip_model.h"
#include "tests/support/tag_model.h"

std::string LargePage(std::size_t size)
{
	std::string page;
	// Whole lines are added until size is reached, so the page runs over by less than one line.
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

std::string TagsLeftLine(const std::string& fileBytes)
{
	TagModelRun run = ModelStripTags(fileBytes);
	if (run.result != 0 || run.removed == 0)
		return "";
	if (run.removed == 1)
		return "1 more language tag remains: it goes on over a line end or has other attributes first.\n";
	return std::to_string(run.removed) +
	    " more language tags remain: their tags go on over line ends or have other attributes first.\n";
}
