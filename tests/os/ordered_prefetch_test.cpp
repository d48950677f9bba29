// The prefetch of a per-mail loop: order, bounds on the work ahead, and stopping half way.
#include "os/ordered_prefetch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>

namespace {

using vt::COrderedPrefetch;

TEST(OrderedPrefetch, HandsOverEveryItemOnceInOrder)
{
    struct Case {
        std::size_t count;
        unsigned threads;
        std::size_t maxAhead;
    };
    // The cases cover no item, one item, zero worker threads, a window of one, and more workers
    // than window places (8 threads, 3 ahead).
    for (const Case c : {Case{0, 4, 8}, Case{1, 4, 8}, Case{100, 0, 8}, Case{100, 1, 1}, Case{1000, 4, 8},
                         Case{1000, 8, 3}}) {
        std::mutex lock;
        std::multiset<std::size_t> prepared;
        // The arguments are item count, thread count, most items ahead, most bytes ahead (SIZE_MAX
        // keeps the byte bound out of play), a weight callable (none here) and the preparing
        // callable.
        COrderedPrefetch<std::size_t> prefetch(c.count, c.threads, c.maxAhead, SIZE_MAX, nullptr,
                                               [&](std::size_t i) {
                                                   std::lock_guard g(lock);
                                                   prepared.insert(i);
                                                   // Item i becomes i*3, so each value from Next shows
                                                   // both the order and that the right index was
                                                   // prepared.
                                                   return i * 3;
                                               });
        std::size_t expected = 0, got = 0;
        while (prefetch.Next(got)) {
            ASSERT_EQ(got, expected * 3) << c.count << " " << c.threads;
            ++expected;
        }
        EXPECT_EQ(expected, c.count);
        // After the last item, Next keeps returning false.
        EXPECT_FALSE(prefetch.Next(got));
        EXPECT_EQ(prepared.size(), c.count);
        // The multiset catches an index prepared twice as well as one that was skipped.
        for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(prepared.count(i), 1u) << i;
    }
}

TEST(OrderedPrefetch, WorkAheadStaysWithinItsCountAndBytes)
{
    struct Case {
        std::size_t maxAhead;
        std::size_t maxBytes;
        std::size_t weight;
        std::size_t allowed;  // items prepared but not yet taken, at most
    };
    // With weight 10, a byte bound of 35 admits 3 items (30 fits, 40 does not), and a bound of 5
    // still admits 1, so one item heavier than the bound is not blocked.
    for (const Case c : {Case{4, SIZE_MAX, 10, 4}, Case{16, 35, 10, 3}, Case{16, 5, 10, 1}}) {
        std::atomic<std::size_t> taken{0}, worst{0};
        std::atomic<std::size_t> started{0};
        COrderedPrefetch<int> prefetch(
            200, 6, c.maxAhead, c.maxBytes, [&](std::size_t) { return c.weight; },
            [&](std::size_t) {
                // started minus taken estimates the prepared items still waiting; worst keeps the
                // largest value through a compare-exchange loop that retries only while the new
                // value is larger.
                const std::size_t ahead = ++started - taken;
                for (std::size_t w = worst; ahead > w && !worst.compare_exchange_weak(w, ahead);) {
                }
                return 1;
            });
        int v = 0;
        while (prefetch.Next(v)) {
            ++taken;
            // Yielding slows the consumer so the workers can fill the window.
            std::this_thread::yield();
        }
        EXPECT_EQ(taken, 200u);
        // One more than the bound can show: `taken` counts an item only after Next has freed its place.
        EXPECT_LE(worst, c.allowed + 1) << c.maxAhead << " " << c.maxBytes;
        EXPECT_GE(worst, 1u);
    }
}

TEST(OrderedPrefetch, StopsHalfWayWithoutLeaks)
{
    // Each prepared copy of alive raises its use count, so a count back at 1 shows no copy
    // survived.
    auto alive = std::make_shared<int>(0);
    std::atomic<std::size_t> prepared{0};
    {
        COrderedPrefetch<std::shared_ptr<int>> prefetch(1000000, 4, 8, SIZE_MAX, nullptr, [&](std::size_t) {
            ++prepared;
            return alive;
        });
        std::shared_ptr<int> item;
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(prefetch.Next(item));
        // Cancel comes after 5 of a million items, and Next then returns false although items
        // remain.
        prefetch.Cancel();
        EXPECT_FALSE(prefetch.Next(item));
    }
    EXPECT_LE(prepared, 5u + 8u + 4u);  // what was taken, the window, and one item per worker in hand
    EXPECT_EQ(alive.use_count(), 1);    // every prepared item was destroyed with the prefetch
}

TEST(OrderedPrefetch, AnItemThatThrowsOnAWorkerThrowsAtItsTurn)
{
    // The same expectations must hold with zero worker threads and with three.
    for (const unsigned threads : {0u, 3u}) {
        SCOPED_TRACE(threads);
        COrderedPrefetch<int> prefetch(10, threads, 4, SIZE_MAX, nullptr, [](std::size_t i) {
            if (i == 2)
                throw std::runtime_error("no memory for this one");
            return static_cast<int>(i);
        });
        int v = -1;
        ASSERT_TRUE(prefetch.Next(v));
        EXPECT_EQ(v, 0);
        ASSERT_TRUE(prefetch.Next(v));
        EXPECT_EQ(v, 1);
        // Item 2's exception is rethrown by the third Next, at that item's place in the order.
        EXPECT_THROW(prefetch.Next(v), std::runtime_error);
        // The items after it still come, in order.
        ASSERT_TRUE(prefetch.Next(v));
        EXPECT_EQ(v, 3);
    }
}

}  // namespace
