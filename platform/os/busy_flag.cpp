/*
 * Gives the process its one flag, built thread-safely on first call.
 */
#include "busy_flag.h"

namespace vt {

CBusyFlag& ProcessBusyFlag()
{
    static CBusyFlag flag;
    return flag;
}

}  // namespace vt
