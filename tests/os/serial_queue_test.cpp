// The hand-over of a loop's tail to a thread of its own: order, the bound on what waits, drains and the end.
#include "os/serial_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using vt::CSerialQueue;

TEST(SerialQueue, HandlesEveryItemInOrderWithinItsRoomAndDrainsOnRequest)
{
    // The fields are the most items waiting, how many items gather before the handler runs, the
    // item count, and whether the handler sometimes sleeps.
    struct Case {
        std::size_t capacity, batch, items;
        bool slowHandler;
    };
    // The cases include a room of one, which forces a hand-over per item, and a batch of 9 larger
    // than a room of 4.
    for (const Case c : {Case{1, 1, 200, false}, Case{16, 1, 2000, false}, Case{16, 8, 2000, true},
                         Case{4, 9, 300, true}, Case{64, 16, 5000, false}}) {
        SCOPED_TRACE(testing::Message() << c.capacity << " " << c.batch << " " << c.items);
        std::vector<int> handled;
        std::atomic<std::size_t> done{0};
        std::size_t mostWaiting = 0;
        {
            // unique_ptr items show the queue moves items without copying them; the handler takes
            // each one by reference.
            CSerialQueue<std::unique_ptr<int>> queue(c.capacity, c.batch, [&](std::unique_ptr<int>& item) {
                handled.push_back(*item);
                if (c.slowHandler && *item % 50 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ++done;
            });
            for (std::size_t i = 0; i < c.items; ++i) {
                queue.Push(std::make_unique<int>(static_cast<int>(i)));
                // Queued, plus the one in the handler's hands.
                mostWaiting = std::max(mostWaiting, i + 1 - done.load());
                // A Drain halfway must return only after every item pushed so far has been
                // handled.
                if (i == c.items / 2) {
                    queue.Drain();
                    ASSERT_EQ(done.load(), i + 1);
                }
            }
            queue.Drain();
            EXPECT_EQ(done.load(), c.items);
            // This item is pushed with no Drain after it, so only the destructor can account for
            // the last entry in handled.
            queue.Push(std::make_unique<int>(static_cast<int>(c.items)));  // handled by the destructor
        }
        ASSERT_EQ(handled.size(), c.items + 1);
        for (std::size_t i = 0; i < handled.size(); ++i) ASSERT_EQ(handled[i], static_cast<int>(i));
        // The room plus one, because the item in the handler's hands has already left the queue.
        EXPECT_LE(mostWaiting, c.capacity + 1);
    }
}

TEST(SerialQueue, AnItemBelowTheBatchIsHandledByDrainAndByTheEnd)
{
    std::atomic<int> done{0};
    {
        // With a batch of 16, the two items stay below it, so nothing is handled during the 20 ms
        // sleep.
        CSerialQueue<int> queue(32, 16, [&](int&) { ++done; });
        queue.Push(1);
        queue.Push(2);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(done.load(), 0);  // waiting for a batch
        queue.Drain();
        EXPECT_EQ(done.load(), 2);
        queue.Drain();  // nothing queued: returns at once
        // Item 3 is again below the batch and is handled only when the queue is destroyed.
        queue.Push(3);
    }
    EXPECT_EQ(done.load(), 3);
}

TEST(SerialQueue, ALoneItemGoesAfterTheLongestWaitWithoutADrain)
{
    std::atomic<int> done{0};
    // The fourth argument limits how long a partial batch waits; each lone item must be handled
    // without a Drain, and the 5 s cap keeps a failure from hanging.
    CSerialQueue<int> queue(64, 16, [&](int&) { ++done; }, std::chrono::milliseconds(20));
    for (int round = 1; round <= 3; ++round) {
        queue.Push(round);
        const auto start = std::chrono::steady_clock::now();
        while (done.load() < round && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(done.load(), round);
    }
}

TEST(SerialQueue, SeveralProducersKeepEachOnesOrderAndLoseNothing)
{
    // Four producers push 3000 items each, tagged with their index, and also call Drain from
    // several threads at once.
    constexpr int kThreads = 4, kItems = 3000;
    std::vector<std::vector<int>> seen(kThreads);
    {
        // A room of 8 makes the producers block often, so their pushes interleave.
        CSerialQueue<std::pair<int, int>> queue(8, 4, [&](std::pair<int, int>& item) {
            seen[static_cast<std::size_t>(item.first)].push_back(item.second);
        });
        std::vector<std::thread> producers;
        for (int t = 0; t < kThreads; ++t)
            producers.emplace_back([&, t] {
                for (int i = 0; i < kItems; ++i) {
                    queue.Push({t, i});
                    if (i % 500 == 0)
                        queue.Drain();
                }
            });
        for (auto& p : producers) p.join();
        queue.Drain();
        // This check sits inside the block, so it must hold right after Drain and before the
        // destructor.
        for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[static_cast<std::size_t>(t)].size(), std::size_t{kItems});
    }
    for (const auto& one : seen)
        for (std::size_t i = 0; i < one.size(); ++i) ASSERT_EQ(one[i], static_cast<int>(i));
}

TEST(SerialQueue, AllWaitingItemsGoTogetherInOrder)
{
    std::vector<int> handled;
    std::size_t largest = 0;
    {
        // This handler form gets every waiting item at once as a vector, and largest records the
        // biggest group.
        CSerialQueue<int> queue(64, 4, [&](std::vector<int>& items) {
            largest = std::max(largest, items.size());
            handled.insert(handled.end(), items.begin(), items.end());
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }, std::chrono::milliseconds(5));
        for (int i = 0; i < 3000; ++i) queue.Push(i);
        queue.Drain();
        EXPECT_EQ(handled.size(), 3000u);
    }
    for (std::size_t i = 0; i < handled.size(); ++i) ASSERT_EQ(handled[i], static_cast<int>(i));
    EXPECT_GT(largest, 1u);  // the handler is slower than the producer: items wait and go together
    EXPECT_LE(largest, 64u);
}

}  // namespace

TEST(SerialQueue, AThrowingHandlerEndsNeitherTheQueueNorTheProgram)
{
    // Per item (five waiting at once) and all at once (one item a batch): the items after a throw are still
    // handled, and the first failure is kept for TakeFailure, which clears it.
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all);
        std::vector<int> handled;
        auto handle = [&](int item) {
            if (item == 3 || item == 7)
                throw std::runtime_error("item " + std::to_string(item));
            handled.push_back(item);
        };
        // std::optional lets each round build its queue with a different handler form and end it
        // with reset.
        std::optional<CSerialQueue<int>> queue;
        if (all)
            queue.emplace(8, 1, CSerialQueue<int>::HandleAll([&](std::vector<int>& items) {
                for (int i : items) handle(i);
            }));
        else
            queue.emplace(8, 8, CSerialQueue<int>::Handle([&](int& item) { handle(item); }));
        auto push = [&](int from, int to) {
            for (int i = from; i < to; ++i) {
                queue->Push(i);
                if (all)
                    queue->Drain();
            }
            queue->Drain();
        };
        push(0, 5);
        // Item 3's failure comes back first, and a second TakeFailure finds nothing left.
        const std::exception_ptr first = queue->TakeFailure();
        ASSERT_TRUE(first);
        EXPECT_EQ(queue->TakeFailure(), nullptr);
        try {
            std::rethrow_exception(first);
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "item 3");
        }
        push(5, 10);
        // Item 7's throw in the second round records a new failure after the first was taken.
        EXPECT_TRUE(queue->TakeFailure());
        EXPECT_EQ(handled, (std::vector<int>{0, 1, 2, 4, 5, 6, 8, 9}));
        queue.reset();  // ends cleanly
    }
}
