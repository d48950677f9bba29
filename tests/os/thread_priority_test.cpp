// A helper thread's lowered priority is its own: the thread that started it keeps its priority.
#include "os/thread_priority.h"

#include <gtest/gtest.h>

#include <thread>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace vt {
namespace {

#if defined(__linux__)
int NiceOfThisThread()
{
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
}

TEST(ThreadPriority, LowersOnlyTheCallingThread)
{
    const int before = NiceOfThisThread();
    int helper = before;
    std::thread([&] {
        LowerThisThreadPriority();
        helper = NiceOfThisThread();
    }).join();
    if (before < 19) {
        EXPECT_GT(helper, before);
    }
    EXPECT_EQ(NiceOfThisThread(), before);
    // A thread started afterwards starts at the starter's priority again.
    int later = -100;
    std::thread([&] { later = NiceOfThisThread(); }).join();
    EXPECT_EQ(later, before);
}
#endif

}  // namespace
}  // namespace vt
