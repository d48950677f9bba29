// One scanned mailbox file of the main frame's model: its reader, path and ".imm" flags.
#pragma once

#include "mailbox/mbox_file.h"

#include <memory>
#include <string>

namespace vt {

/// The entry owns its reader; whoever empties the frame's array releases the readers first.
struct MboxFileEntry {
    std::unique_ptr<CMboxFile> pMboxFile;
    std::wstring strPath;
    unsigned char bIsImm = 0;
    unsigned char bHasAttachmentsFolder = 0;
};

}  // namespace vt
