// What an item's RTF and HTML documents show, taken from its properties: header lines, bodies, inline pictures.
#pragma once

#include "msg/mail_document.h"
#include "pst/pst_file.h"

namespace vt::rdo {

/// Any thread. The document of `message`; it refers to the message's attachment bytes, so it is valid while
/// the message lives.
msg::MailDocument ItemDocument(const pst::MessageData& message);

}  // namespace vt::rdo
