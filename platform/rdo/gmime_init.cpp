/*
 * Hands the importer's GMime start-up to the MIME reader's shared guard.
 */
#include "rdo/gmime_init.h"

#include "cdo/gmime_library.h"

namespace vt::rdo {

void EnsureGMimeInit()
{
    vt::EnsureGMimeInitialised();
}

}  // namespace vt::rdo
