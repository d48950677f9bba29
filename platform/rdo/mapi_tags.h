// The store's property ids and values under the names the mail items use (one list, kept by the PST layer).
#pragma once

#include "pst/pst_tags.h"

namespace vt::rdo {
namespace tag = ::vt::pst::tag;
}  // namespace vt::rdo
