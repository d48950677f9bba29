// The file names of an imported attachment: long, 8.3 and extension, and the extension a MIME type gets when
// the attachment has no name. No state.
#pragma once

#include "pst/pst_file.h"

#include <string>

namespace vt::rdo {

/// Any thread. The extension of `name` with its dot; empty when it has none.
std::u16string ExtensionOf(const std::u16string& name);

/// Any thread. An 8.3 form of a file name, for readers that know no other.
std::u16string ShortFileName(const std::u16string& name);

/// Any thread. The extension of a file of MIME type `mime` (lower case), ".dat" for a type it does not know.
std::u16string DefaultExtension(const std::string& mime);

/// Any thread. The "ATT" name of the `number`-th attachment without a name of its own ("ATT00001").
std::u16string NumberedAttachmentName(int number);

/// Any thread. Sets the long and 8.3 file names, the extension and the display name of an attachment.
void SetFileNameProps(pst::PropertyBag& props, const std::u16string& name);

}  // namespace vt::rdo
