#include "os/message_target.h"
#include "os/ui_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace vt {
namespace {

// A stand-in UI thread with its own event loop: wake-ups arrive in a queue that the loop drains.
class TestUiLoop {
public:
    TestUiLoop()
    {
        std::promise<void> installed;
        auto ready = installed.get_future();
        m_thread = std::thread([this, &installed] {
            CUiThread::Install([this](std::function<void()> fn) {
                std::lock_guard g(m_lock);
                ++m_wakes;
                m_events.push_back(std::move(fn));
                m_cv.notify_one();
            });
            m_id = std::this_thread::get_id();
            installed.set_value();
            Loop();
        });
        ready.wait();
    }
    ~TestUiLoop() { Stop(); }

    /// Ends the loop; the UI thread uninstalls the hand-over on its way out.
    void Stop()
    {
        {
            std::lock_guard g(m_lock);
            m_quit = true;
            m_cv.notify_one();
        }
        if (m_thread.joinable())
            m_thread.join();
    }
    /// Runs `fn` on the loop without waiting (like posting an event).
    void Post(std::function<void()> fn)
    {
        std::lock_guard g(m_lock);
        m_events.push_back(std::move(fn));
        m_cv.notify_one();
    }
    std::thread::id Id() const { return m_id; }
    /// How many wake-ups the hand-over asked the loop for.
    int Wakes() const { return m_wakes; }

private:
    void Loop()
    {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock g(m_lock);
                m_cv.wait(g, [this] { return m_quit || !m_events.empty(); });
                if (m_quit)
                    break;
                fn = std::move(m_events.front());
                m_events.pop_front();
            }
            fn();
        }
        CUiThread::Uninstall();
    }

    std::thread m_thread;
    std::thread::id m_id;
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_events;
    bool m_quit = false;
    std::atomic<int> m_wakes{0};
};

class RecordingTarget : public CMessageTarget {
public:
    LRESULT OnMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override
    {
        threads.push_back(std::this_thread::get_id());
        messages.push_back({msg, wParam, lParam});
        return static_cast<LRESULT>(wParam) + 1;
    }
    struct Msg {
        unsigned msg;
        WPARAM w;
        LPARAM l;
    };
    std::vector<std::thread::id> threads;  // touched on the UI thread only
    std::vector<Msg> messages;
};

TEST(UiThread, WorkerCallRunsOnUiThreadAndReturnsItsResult)
{
    TestUiLoop ui;
    std::thread::id ranOn;
    int result = 0;
    std::thread worker([&] {
        EXPECT_FALSE(CUiThread::IsUiThread());
        result = CUiThread::Call([&] {
            ranOn = std::this_thread::get_id();
            return 42;
        });
    });
    worker.join();
    EXPECT_EQ(result, 42);
    EXPECT_EQ(ranOn, ui.Id());
}

TEST(UiThread, CallFromUiThreadRunsAtOnce)
{
    TestUiLoop ui;
    std::promise<std::pair<bool, int>> done;
    ui.Post([&] {
        int order = 0;
        int inner = CUiThread::Call([&] { return ++order; });  // would deadlock if it were queued
        done.set_value({CUiThread::IsUiThread(), inner + order});
    });
    auto [onUi, value] = done.get_future().get();
    EXPECT_TRUE(onUi);
    EXPECT_EQ(value, 2);
}

TEST(UiThread, MessagesFromOneWorkerKeepTheirOrderAndWaitForTheHandler)
{
    TestUiLoop ui;
    RecordingTarget target;
    std::vector<LRESULT> results;
    std::thread worker([&] {
        for (WPARAM i = 0; i < 500; ++i)
            results.push_back(SendMessageTo(&target, 0x400 + 156, i, -static_cast<LPARAM>(i)));
    });
    worker.join();
    ASSERT_EQ(target.messages.size(), 500u);
    for (std::size_t i = 0; i < 500; ++i) {
        EXPECT_EQ(target.messages[i].w, i);
        EXPECT_EQ(target.messages[i].l, -static_cast<LPARAM>(i));
        EXPECT_EQ(target.threads[i], ui.Id());
        EXPECT_EQ(results[i], static_cast<LRESULT>(i) + 1);
    }
}

TEST(UiThread, AStreamOfCallsTakesFewWakeUpsAndTheLoopStillGetsItsTurn)
{
    TestUiLoop ui;
    std::atomic<bool> streaming{true};
    std::atomic<int> calls{0};
    std::thread worker([&] {
        while (streaming)
            CUiThread::Call([&] { ++calls; });
    });
    while (calls < 2000)
        std::this_thread::yield();
    // An event of the loop's own (a timer, a paint) is not held up behind the stream, which never ends by
    // itself: a loop starved by it would not run the event at all.
    for (int i = 0; i < 5; ++i) {
        std::promise<void> ran;
        ui.Post([&] { ran.set_value(); });
        ASSERT_EQ(ran.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    }
    streaming = false;
    worker.join();
    // Calls that follow each other closely are taken while the loop is still there, without waking it anew
    // (each one woke the loop before; how many are caught depends on how busy the machine is).
    EXPECT_LT(ui.Wakes(), calls.load()) << calls.load();
}

TEST(UiThread, ManyWorkersAreServedWithoutLoss)
{
    TestUiLoop ui;
    int counter = 0;  // changed on the UI thread only
    std::vector<std::thread> workers;
    for (int w = 0; w < 8; ++w)
        workers.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                CUiThread::Call([&] { ++counter; });
        });
    for (auto& t : workers)
        t.join();
    EXPECT_EQ(counter, 1600);
}

TEST(UiThread, ExceptionOfTheCallReachesTheWorker)
{
    TestUiLoop ui;
    bool caught = false;
    std::thread worker([&] {
        try {
            CUiThread::Call([]() -> int { throw std::runtime_error("no"); });
        } catch (const std::runtime_error&) {
            caught = true;
        }
    });
    worker.join();
    EXPECT_TRUE(caught);
}

TEST(UiThread, AfterShutdownWorkersGetDefaultResultsInsteadOfHanging)
{
    auto ui = std::make_unique<TestUiLoop>();
    std::atomic<bool> blocked{false};
    std::promise<void> release;
    auto gate = release.get_future().share();
    // The UI thread is kept busy so that the worker's call stays queued, then the loop ends.
    ui->Post([&, gate] {
        blocked = true;
        gate.wait();
    });
    while (!blocked)
        std::this_thread::yield();
    std::atomic<int> result{-1};
    std::thread worker([&] { result = CUiThread::Call([] { return 7; }); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::thread stopper([&] { ui->Stop(); });
    release.set_value();
    worker.join();
    stopper.join();
    // Either it ran before the loop ended (7) or it was dropped (0); it never hangs.
    EXPECT_TRUE(result == 7 || result == 0) << result;
    // The UI has ended: a late call of another thread gets the default result instead of running beside it.
    EXPECT_FALSE(CUiThread::IsUiThread());
    EXPECT_EQ(CUiThread::Call([] { return 5; }), 0);
    RecordingTarget target;
    EXPECT_EQ(SendMessageTo(&target, 1, 2, 3), 0);
    EXPECT_TRUE(target.messages.empty());
    // Without a UI (as before any Install), calls run directly on their own thread.
    CUiThread::Reset();
    EXPECT_TRUE(CUiThread::IsUiThread());
    EXPECT_EQ(CUiThread::Call([] { return 5; }), 5);
    EXPECT_EQ(SendMessageTo(&target, 1, 2, 3), 3);
    EXPECT_EQ(SendMessageTo(nullptr, 1, 2, 3), 0);
}

}  // namespace
}  // namespace vt
