/*
 * Reports the process's peak resident size from getrusage, converted to bytes.
 */
#include "peak_memory.h"

#include <sys/resource.h>

std::uint64_t PeakResidentBytes()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
}
