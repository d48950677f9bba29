#include "thread_priority.h"

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace vt {

void LowerThisThreadPriority()
{
#if defined(_WIN32)
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
#elif defined(__linux__)
    // On Linux the nice value belongs to the thread named by its id, not to the whole process.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 4);
#endif
}

}  // namespace vt
