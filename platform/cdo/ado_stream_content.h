// The loaded bytes of a stream as GMime sees them (for the message object only).
#pragma once

#include "cdo/ado_stream.h"
#include "cdo/gobject_ptr.h"

#include <gmime/gmime.h>

namespace vt {

struct CAdoStream::Content {
    CGObjectPtr<GMimeStream> stream;   // a memory stream that owns the file's bytes
};

}  // namespace vt
