// One mailbox file opened and indexed as the scan leaves it, for the benchmarks that run a job on one mailbox.
#pragma once

#include "jobs/mbox_file_entry.h"
#include "jobs/scan_job.h"
#include "mailbox/mbox_file.h"
#include "os/busy_flag.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

/// The one entry of the mailbox at `path` (an ".imm" file with its "Attachments" folder, as the scan takes it, or an
/// mbox file), opened and indexed with the busy flag set (the index loop stops when it is clear); empty, with a
/// line on stderr, when the mailbox cannot be read. The bench's thread.
inline std::vector<vt::MboxFileEntry> IndexedMailbox(const std::wstring& path)
{
    std::vector<vt::MboxFileEntry> entries;
    entries.push_back(vt::MakeMboxFileEntry(path));
    vt::CMboxFile& reader = *entries[0].pMboxFile;
    vt::ProcessBusyFlag().Set(1);
    if (!reader.OpenMailbox(path) ||
        !(entries[0].bIsImm == 1 ? reader.BuildImmIndex(path) : reader.BuildMboxIndex())) {
        std::fprintf(stderr, "cannot read the mailbox\n");
        return {};
    }
    return entries;
}
