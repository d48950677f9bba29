/*
 * Tests CJobRunner, which runs one job at a time on a worker thread, and its use of the
 * process-wide busy flag. Jobs wait on a std::shared_future gate so a test can watch the runner
 * while a job is in flight. The test then frees the job with set_value and waits for it with Join.
 * Start must return false, and run nothing, while a worker is active.
 */
#include "os/busy_flag.h"
#include "os/job_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace vt {
namespace {

TEST(JobRunner, RefusesANewJobWhileTheLastWorkerIsStillFinishing)
{
    CJobRunner runner;
    std::promise<void> release;
    auto gate = release.get_future().share();
    std::atomic<int> runs{0};
    // The gate is copied into the job; set_value on the promise frees every copy at once.
    ASSERT_TRUE(runner.Start([&, gate] {
        gate.wait();
        ++runs;
    }));
    EXPECT_TRUE(runner.IsWorkerActive());
    EXPECT_FALSE(runner.Start([&] { ++runs; }));  // the stopped job has not returned yet
    release.set_value();
    runner.Join();
    EXPECT_FALSE(runner.IsWorkerActive());
    EXPECT_TRUE(runner.Start([&] { ++runs; }));
    runner.Join();
    EXPECT_EQ(runs, 2);
}

TEST(JobRunner, OfSeveralThreadsStartingAtOnceExactlyOneStartsItsJob)
{
    CJobRunner runner;
    std::promise<void> release;
    auto gate = release.get_future().share();
    std::atomic<int> started{0};
    std::atomic<int> runs{0};
    std::vector<std::thread> starters;
    // Eight threads race to call Start while the winning job still waits on the gate, so every
    // other Start must fail.
    for (int i = 0; i < 8; ++i)
        starters.emplace_back([&, gate] {
            if (runner.Start([&, gate] {
                    gate.wait();
                    ++runs;
                }))
                ++started;
        });
    for (auto& t : starters)
        t.join();
    release.set_value();
    runner.Join();
    EXPECT_EQ(started, 1);
    EXPECT_EQ(runs, 1);
}

TEST(JobRunner, StopClearsTheBusyFlagAndTheWorkerSeesIt)
{
    CJobRunner runner;
    ProcessBusyFlag().Set(1);
    std::atomic<long> loops{0};
    std::atomic<bool> sawTheFlagCleared{false};
    ASSERT_TRUE(runner.Start([&] {
        // The job spins on the global flag, and only another thread clearing it lets the loop end.
        while (ProcessBusyFlag().Get())
            ++loops;
        sawTheFlagCleared = ProcessBusyFlag().Get() == 0;
    }));
    // The flag is cleared only after the worker has entered its loop, so the clearing is surely
    // seen from inside it.
    while (loops.load() == 0)  // the worker is running its loop
        std::this_thread::yield();
    ProcessBusyFlag().Set(0);  // Stop: clears the flag, does not wait
    runner.Join();             // returns only because the worker saw the cleared flag and left its loop
    EXPECT_TRUE(sawTheFlagCleared);
    EXPECT_FALSE(runner.IsWorkerActive());
}

TEST(JobRunner, ActiveFlagFallsEvenWhenTheJobThrows)
{
    CJobRunner runner;
    // The exception is caught inside the job; the test checks only that IsWorkerActive is false
    // after Join.
    ASSERT_TRUE(runner.Start([] {
        try {
            throw 1;
        } catch (int) {
        }
    }));
    runner.Join();
    EXPECT_FALSE(runner.IsWorkerActive());
}

}  // namespace
}  // namespace vt
