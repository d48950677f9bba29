// The folder listing job: one grid row per mail of a folder item's mailbox, then the top row's preview.
#pragma once

#include "jobs/preview_job.h"

#include <chrono>

namespace vt {

/// Reader threads for a listing on this machine: a few, leaving a core to the job's thread and one to the UI.
unsigned DefaultListingThreads();

/// What a listing works on: the job context (frame for log lines, caption, progress and the preview path; model,
/// tree, grid, viewer, temporary work folder) and the listing's own pace.
struct ListingJobSite : JobContext {
    explicit ListingJobSite(const JobContext& job) : JobContext(job) {}

    /// Rows are handed to the grid, and the caption renewed, at most this often (the last ones at the end).
    std::chrono::milliseconds batchInterval{40};
    /// Threads that cut and read mails ahead of the rows handed to the grid; 0 reads each mail on the job's own
    /// thread.
    unsigned readerThreads = DefaultListingThreads();
};

/// The listing worker for the folder item `item`. A file item (no parent) or an item without an entry lists
/// nothing. Otherwise the caption shows the file name of the item's entry, and each mail
/// is written to a temporary ".eml" file, its header read and the file deleted, and its row added; the caption
/// shows "name [rows / count]" while it runs and "name [rows]" at the end, and the top row is previewed. A cleared
/// busy flag ends the loop before the next mail; the end steps still run. Clears the busy flag when done.
/// The mails are read on `site.readerThreads` threads a little ahead of the loop; rows and log lines still come
/// in mail order; those threads are stopped when the loop ends and have ended before the preview, so nothing
/// of the listing runs on once it returns. Returns 1 after a listing, 0 when there was nothing to list. The worker thread.
int RunListingJob(ListingJobSite& site, IFolderTreePort::Item item);

}  // namespace vt
