#include <gtest/gtest.h>

#include <string>

#include "strip/strip_tags.h"
#include "tests/support/memory_stream.h"
#include "tests/support/strip_cases.h"
#include "tests/support/strip_check.h"
#include "tests/support/strip_model.h"
#include "tests/support/tag_model.h"

namespace {

class TagCaseTest : public testing::TestWithParam<StripCase> {};

// Reads of 1, 2 and 3 bytes put a block boundary at every byte, CR LF
// pairs included; holds of 0 and 1 byte make every tag that crosses one
// be read again.
TEST_P(TagCaseTest, GivesOutputResultAndCountWhateverTheBlocksAndHold)
{
	const StripCase& c = GetParam();
	const std::string least = WithCrLf(c.output);
	for (std::size_t chunk : {0, 1, 2, 3, 7}) {
		for (std::size_t hold : {0, 1, 4, 4096}) {
			SCOPED_TRACE("reads of " + std::to_string(chunk) + ", hold " + std::to_string(hold));
			StripRun run = RunStripTags(c.input, chunk, hold);
			EXPECT_EQ(run.result, c.result);
			EXPECT_EQ(run.removed, c.removed);
			if (c.result == 0)
				EXPECT_EQ(run.output, least);
			else
				EXPECT_EQ(run.output.substr(0, least.size()), least);
		}
	}
}

TEST_P(TagCaseTest, ModelGivesTheSame)
{
	const StripCase& c = GetParam();
	TagModelRun model = ModelStripTags(c.input);
	EXPECT_EQ(model.written, c.output);
	EXPECT_EQ(model.result, c.result);
	EXPECT_EQ(model.removed, c.removed);
}

TEST_P(TagCaseTest, PassesTheFuzzChecks)
{
	EXPECT_EQ(CheckStripTags(GetParam().input), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, TagCaseTest, testing::ValuesIn(kTagCases, kTagCases + kTagCaseCount),
    [](const testing::TestParamInfo<StripCase>& info) { return std::string(info.param.name); });

}  // namespace
