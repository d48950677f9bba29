/*
 * On glibc, malloc_trim(0) returns free heap memory; elsewhere nothing happens.
 */
#include "free_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vt {

void ReleaseFreeMemory()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

}  // namespace vt
