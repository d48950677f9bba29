// What every job borrows of the frame: the frame as message target, the mailbox model, the window ports and the
// temporary work folder.
#pragma once

#include "jobs/job_ports.h"
#include "jobs/mailbox_model.h"

#include <string>

namespace vt {

/// Built by the frame for each job (tests build their own over stand-ins). The job's thread; what it points at
/// outlives the job, and one job at a time uses it.
struct JobContext {
    CMessageTarget* frame = nullptr;  ///< log lines, caption, progress, preview path, the closing message box
    MailboxModel* model = nullptr;    ///< the scanned mailboxes
    IFolderTreePort* tree = nullptr;
    IMailGridPort* grid = nullptr;
    IPreviewPort* viewer = nullptr;
    std::wstring tempWorkFolder;  ///< with a trailing separator; exists
};

}  // namespace vt
