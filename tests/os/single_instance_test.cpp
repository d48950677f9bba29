/*
 * Tests the single-instance lock across processes: each probe runs in a forked child whose exit
 * code says whether the lock was already held. A random name per test keeps separate runs apart.
 */
#include "os/single_instance.h"

#include <gtest/gtest.h>

#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace vt {
namespace {

std::wstring UniqueName()
{
    std::random_device rd;
    return L"Global\\{VELMORA_TEST_" + std::to_wstring(rd()) + L"}";
}

// Runs `probe` in a child process and returns its exit code.
int InChild(const std::function<int()>& probe)
{
    // In the child, the probe runs and _exit ends the process at once, skipping destructors and
    // the test framework's exit handling in the copy of the parent.
    pid_t pid = fork();
    if (pid == 0)
        _exit(probe());
    int status = 0;
    waitpid(pid, &status, 0);
    // A child that did not exit normally gives -1, which matches neither expected code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SingleInstance, ASecondProcessIsRefusedWhileTheFirstHoldsTheLock)
{
    const std::wstring name = UniqueName();
    EXPECT_FALSE(CSingleInstanceMutex::HeldInThisProcess());
    {
        CSingleInstanceMutex first(name);
        EXPECT_FALSE(first.IsAlreadyRunning());
        EXPECT_TRUE(CSingleInstanceMutex::HeldInThisProcess());
        EXPECT_EQ(InChild([&] { return CSingleInstanceMutex(name).IsAlreadyRunning() ? 1 : 0; }), 1);
        // A different name is a separate lock.
        EXPECT_EQ(InChild([&] { return CSingleInstanceMutex(name + L"x").IsAlreadyRunning() ? 1 : 0; }), 0);
    }
    EXPECT_FALSE(CSingleInstanceMutex::HeldInThisProcess());
    // Released: the next start goes ahead.
    EXPECT_EQ(InChild([&] { return CSingleInstanceMutex(name).IsAlreadyRunning() ? 1 : 0; }), 0);
}

TEST(SingleInstance, ALockLeftByAProcessThatDiedDoesNotBlock)
{
    const std::wstring name = UniqueName();
    // The child takes the lock and dies without releasing it.
    EXPECT_EQ(InChild([&] {
                  // The lock is allocated with new and never deleted, so no destructor releases
                  // it; only the end of the process does.
                  auto* leaked = new CSingleInstanceMutex(name);
                  _exit(leaked->IsAlreadyRunning() ? 1 : 0);
                  return 0;
              }),
              0);
    // This must succeed because the dead child's lock ended with its process.
    CSingleInstanceMutex next(name);
    EXPECT_FALSE(next.IsAlreadyRunning());
}

}  // namespace
}  // namespace vt
