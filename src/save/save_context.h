// What a save job works with: the checked folders of the tree, the scanned mailboxes, the log, the progress bar.
#pragma once

#include "jobs/job_context.h"
#include "os/message_target.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vt {

class CLogRelay;
class CRunState;

/// What a save works with: the job context (the frame as target of WM_APPEND_LOG, the progress messages and the
/// jobs' WM_SHOW_PROGRESS and WM_SHOW_JOB_MESSAGE, the closing message box; the model; the tree whose checked
/// folders are saved) and the save's own state. Used by the one save worker; the target's handlers run on the UI
/// thread.
struct SaveJobContext : JobContext {
    SaveJobContext() = default;
    explicit SaveJobContext(const JobContext& job) : JobContext(job) {}

    CRunState* runState = nullptr;                   ///< busy flag, options, temporary work folder
    /// Threads that cut and import mails ahead of the PST commits (0: all on the save thread).
    unsigned importThreads = 0;
    /// When set, log lines go to the window through it, and the save does not wait for each of them; the
    /// progress bar's showing and the closing message come after every line logged before them.
    CLogRelay* logRelay = nullptr;
    /// The path of the mailbox the walk is on and the number of the mail the engine is on in it (0: none), for
    /// the line an unexpected error writes (see RunSaveEngine).
    mutable std::wstring mailboxInHand;
    mutable std::int64_t mailInHand = 0;

    /// Sends `line` with WM_APPEND_LOG (or gives it to the relay).
    void Log(const std::wstring& line) const;
    void SetProgressRange(std::int64_t count) const;
    void SetProgressPos(std::int64_t pos) const;
    bool IsRunning() const;
    /// Shows or hides the status bar's progress bar.
    void ShowProgress(bool show) const;
    /// The closing message box, owned by the frame; returns when it was closed.
    void ShowMessage(const std::wstring& text) const;
};

/// What one save achieved: mails saved and mails that could not be saved.
struct SaveTally {
    std::int64_t saved = 0;
    std::int64_t failed = 0;
    std::int64_t stopped = 0;  ///< mails of the checked folders that Stop left untried
    bool refused = false;  ///< the save type cannot be written by this program: nothing was tried
};

/// Moves the progress bar along a folder's mails without a hand-over per mail: at most about 1,000 steps.
class CProgressStepper {
public:
    CProgressStepper(const SaveJobContext& ctx, std::int64_t count);
    /// The position becomes `pos` (sent when it moved far enough since the last one sent).
    void At(std::int64_t pos);
    /// The position becomes the count.
    void Finish();

private:
    const SaveJobContext& m_ctx;
    std::int64_t m_count;
    std::int64_t m_step;
    std::int64_t m_lastSent = 0;
};


/// The default number of import threads for this machine: one per core but two, at least one, at most six.
unsigned DefaultImportThreads();

}  // namespace vt
