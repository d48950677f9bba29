// The peak resident memory of this process, for the benchmark's report.
#pragma once

#include <cstdint>

/// Bytes; 0 when the system does not say.
std::uint64_t PeakResidentBytes();
