// The item disposer: items released beside the loop or at once, in order, and a release that throws is
// reported without ending the disposer.
#include "os/item_disposer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vt {
namespace {

// After Release the caller's Item is expected back at id 0, its default.
struct Item {
    int id = 0;
};

TEST(ItemDisposer, AReleaseThatThrowsIsReportedAndTheNextItemsAreReleased)
{
    // Each scenario runs with the first constructor argument true (beside the loop) and false (at
    // once), and both runs must give identical results.
    for (const bool beside : {true, false}) {
        SCOPED_TRACE(beside ? "beside the loop" : "at once");
        std::vector<int> released;
        std::vector<std::string> reported;
        {
            // The second callable releases an item and may throw; the third receives each failure
            // as the item plus a reason text.
            CItemDisposer<Item> disposer(
                beside,
                [&](Item& item) {
                    if (item.id == 3 || item.id == 7)
                        throw std::runtime_error("item " + std::to_string(item.id) + " is held open");
                    if (item.id == 5)
                        throw std::bad_alloc();
                    released.push_back(item.id);
                },
                [&](const Item& item, const std::string& reason) {
                    reported.push_back(std::to_string(item.id) + ": " + reason);
                });
            for (int id = 1; id <= 9; ++id) {
                Item item{id};
                disposer.Release(item, 100);
                EXPECT_EQ(item.id, 0);  // taken
            }
            // Drain must wait until every item given so far is released, so the checks below see
            // the full lists.
            disposer.Drain();
            EXPECT_EQ(released, (std::vector<int>{1, 2, 4, 6, 8, 9}));
            EXPECT_EQ(reported, (std::vector<std::string>{"3: item 3 is held open", "5: not enough memory",
                                                          "7: item 7 is held open"}));
            // Failures that the report callback has handled leave nothing for TakeFailure.
            EXPECT_EQ(disposer.TakeFailure(), nullptr);
        }
    }
}

TEST(ItemDisposer, AReportThatThrowsBesideTheLoopIsKeptForTheLoop)
{
    std::vector<int> released;
    // Here the report callback itself throws; that exception is expected to come back once from
    // TakeFailure rather than out of Release or Drain.
    CItemDisposer<Item> disposer(
        true,
        [&](Item& item) {
            if (item.id == 2)
                throw std::runtime_error("cannot delete");
            released.push_back(item.id);
        },
        [](const Item&, const std::string&) { throw std::runtime_error("the log is gone"); });
    for (int id = 1; id <= 3; ++id) {
        Item item{id};
        disposer.Release(item, 0);
    }
    disposer.Drain();
    // Item 3 is still released after the report for item 2 threw.
    EXPECT_EQ(released, (std::vector<int>{1, 3}));
    const std::exception_ptr failed = disposer.TakeFailure();
    ASSERT_TRUE(failed);
    try {
        std::rethrow_exception(failed);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "the log is gone");
    }
}

}  // namespace
}  // namespace vt
