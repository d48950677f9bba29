// Giving memory the program no longer uses back to the system.
#pragma once

namespace vt {

/// Returns the free memory the allocator keeps for later back to the system. Worth its cost after a large object
/// is gone: each thread's heap otherwise keeps the peak it once had, and several threads that each handled one
/// large mail would hold several times its size. Does nothing where the allocator offers no such call.
void ReleaseFreeMemory();

}  // namespace vt
