// A reference to one GMime body part, shared by the message object and its attachment list.
#pragma once

#include "cdo/cdo_body_parts.h"
#include "cdo/gobject_ptr.h"

#include <gmime/gmime.h>

namespace vt {

struct CCdoBodyPart::Ref {
    CGObjectPtr<GMimeObject> object;
};

}  // namespace vt
