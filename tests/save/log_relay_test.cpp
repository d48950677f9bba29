// A save's log lines handed to the window by a relay thread: every line arrives, each thread's in its order,
// and all of them before the progress bar goes and the closing message shows.
#include "jobs/job_messages.h"
#include "os/user_messages.h"
#include "save/log_relay.h"
#include "save/save_context.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vt {
namespace {

/// Records what the window is sent: the log lines, and "<progress>" / "<message>" where those came.
class CRecordingWindow : public CMessageTarget {
public:
    LRESULT OnMessage(unsigned msg, WPARAM, LPARAM lParam) override
    {
        std::lock_guard guard(lock);
        if (msg == WM_APPEND_LOG)
            seen.push_back(MessageText(lParam, member));
        else if (msg == WM_APPEND_LOG_LINES)
            for (const std::wstring& line : *reinterpret_cast<const std::vector<std::wstring>*>(lParam))
                seen.push_back(line);
        else if (msg == WM_SHOW_PROGRESS)
            seen.push_back(L"<progress>");
        else if (msg == WM_SHOW_JOB_MESSAGE)
            seen.push_back(L"<message>");
        return 1;
    }
    std::mutex lock;
    std::wstring member;
    std::vector<std::wstring> seen;
};

TEST(LogRelay, EveryLineComesInOrderBeforeTheProgressBarGoesAndTheClosingMessage)
{
    CRecordingWindow window;
    {
        CLogRelay relay(&window);
        SaveJobContext ctx;
        ctx.frame = &window;
        ctx.logRelay = &relay;
        // The save thread and a second thread (as the item export's finisher) log at once.
        std::thread other([&] {
            for (int i = 0; i < 2000; ++i) ctx.Log(L"b" + std::to_wstring(i));
        });
        for (int i = 0; i < 2000; ++i) ctx.Log(L"a" + std::to_wstring(i));
        other.join();
        ctx.Log(L"last");
        ctx.ShowProgress(false);
        ctx.ShowMessage(L"done");
    }
    std::lock_guard guard(window.lock);
    ASSERT_EQ(window.seen.size(), 4003u);
    EXPECT_EQ(window.seen[4000], L"last");
    EXPECT_EQ(window.seen[4001], L"<progress>");
    EXPECT_EQ(window.seen[4002], L"<message>");
    int a = 0, b = 0;
    for (std::size_t i = 0; i < 4000; ++i) {
        const std::wstring& line = window.seen[i];
        if (line[0] == L'a') {
            EXPECT_EQ(line, L"a" + std::to_wstring(a++));
        } else {
            EXPECT_EQ(line, L"b" + std::to_wstring(b++));
        }
    }
    EXPECT_EQ(a, 2000);
    EXPECT_EQ(b, 2000);
}

}  // namespace
}  // namespace vt
