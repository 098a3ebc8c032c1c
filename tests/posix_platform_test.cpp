// What the POSIX platform reads from the system's own texts.
#include <gtest/gtest.h>

#include "platform/posix/journal_order.h"

namespace {

// ext4 lists a mount's options one a line; only a journal in ordered or
// journal mode commits a file's data before a later rename. A mount
// without a journal lists no data mode at all.
TEST(JournalOrder, OnlyAnOrderedOrFullJournalOrdersData)
{
	const struct {
		const char* options;
		bool orders;
	} cases[] = {
		{"rw\nbsddf\ndata=ordered\nbarrier\n", true},
		{"rw\ndata=journal\n", true},
		{"data=ordered", true},  // the last line, without its line end
		{"rw\ndata=writeback\n", false},
		{"rw\nbsddf\nnojournal_checksum\nbarrier\n", false},  // no journal
		{"rw\nxdata=ordered\n", false},
		{"rw\ndata=ordered_not\n", false},
		{"", false},
	};
	for (const auto& c : cases)
		EXPECT_EQ(OptionsOrderData(c.options), c.orders) << c.options;
}

}  // namespace
