// POSIX implementation of the mapping guard: a SIGBUS handler that jumps back to the guarded call of its thread.
#include "mapping_guard.h"

#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>

namespace vt {
namespace {

struct GuardFrame {
    sigjmp_buf jump;
    const char* base;
    std::uint64_t size;
    const char* faultAddress;
    GuardFrame* previous;
};

// Trivially constructed, so that the signal handler reads it without any lazy initialisation.
thread_local GuardFrame* t_guard = nullptr;

struct sigaction g_previous {};

void ChainToPrevious(int sig, siginfo_t* info, void* context)
{
    if (g_previous.sa_flags & SA_SIGINFO) {
        if (g_previous.sa_sigaction) {
            g_previous.sa_sigaction(sig, info, context);
            return;
        }
    } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(sig);
        return;
    }
    // Default (or ignored, which a fault cannot be): restore the default action; returning re-runs the
    // faulting instruction, which then ends the process as it would have without us.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(SIGBUS, &dfl, nullptr);
}

void OnBusError(int sig, siginfo_t* info, void* context)
{
    GuardFrame* frame = t_guard;
    if (frame && info) {
        const char* address = static_cast<const char*>(info->si_addr);
        if (address >= frame->base && static_cast<std::uint64_t>(address - frame->base) < frame->size) {
            frame->faultAddress = address;
            siglongjmp(frame->jump, 1);
        }
    }
    ChainToPrevious(sig, info, context);
}

void InstallHandler()
{
    struct sigaction action {};
    action.sa_sigaction = &OnBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &g_previous);
}

}  // namespace

bool CallGuardingMappedReads(const void* base, std::uint64_t size, void (*fn)(void*), void* context,
                             std::uint64_t* faultOffset)
{
    static std::once_flag installed;
    std::call_once(installed, InstallHandler);

    GuardFrame frame;
    frame.base = static_cast<const char*>(base);
    frame.size = size;
    frame.faultAddress = nullptr;
    frame.previous = t_guard;
    if (sigsetjmp(frame.jump, 1) == 0) {
        t_guard = &frame;
        fn(context);
        t_guard = frame.previous;
        return true;
    }
    // Back from the handler: the signal mask was restored by siglongjmp.
    t_guard = frame.previous;
    if (faultOffset)
        *faultOffset = static_cast<std::uint64_t>(frame.faultAddress - frame.base);
    return false;
}

}  // namespace vt
