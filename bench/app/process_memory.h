// The window benchmarks' memory figures, from the system's status file of this process.
#pragma once

#include <fstream>
#include <string>

namespace vt::bench {

/// A memory figure of /proc/self/status in MiB ("VmRSS:" resident now, "VmHWM:" its peak); 0 where there is none.
inline double StatusMiB(const std::string& wanted)
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == wanted) {
            double kib = 0;
            status >> kib;
            return kib / 1024.0;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

/// The resident memory now.
inline double ResidentMiB()
{
    return StatusMiB("VmRSS:");
}

}  // namespace vt::bench
