// Reading a file mapping safely: a file cut shorter underneath ends the read instead of the process.
#pragma once

#include <cstdint>

namespace vt {

/// Any thread. Calls fn(context) and returns true. When fn touches a page of the mapped range [base, base+size)
/// that no longer has file data behind it (another program truncated the file), fn is abandoned at that point
/// and false is returned; *faultOffset (when given) then holds the offset of the faulting byte from base.
/// fn must only read the mapping and write to objects that outlive the call: abandoning it skips the
/// destructors of its own locals. Faults outside the range go on to the handler that was installed before.
bool CallGuardingMappedReads(const void* base, std::uint64_t size, void (*fn)(void*), void* context,
                             std::uint64_t* faultOffset = nullptr);

}  // namespace vt
