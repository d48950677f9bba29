// What a save job works with: the checked folders of the tree, the scanned mailboxes, the log, the progress bar.
#pragma once

#include "jobs/mbox_file_entry.h"
#include "os/message_target.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vt {

class CLogRelay;
class CRunState;

/// The folder tree as the save walk reads it: item handles (0 = none), their parents, texts and data.
/// The real tree hands each call to the UI thread; any thread.
class CCheckedTreeSource {
public:
    using Item = std::uintptr_t;
    virtual ~CCheckedTreeSource() = default;
    virtual int GetCount() = 0;
    virtual Item FirstCheckedItem() = 0;
    virtual Item NextCheckedItem(Item item) = 0;
    virtual Item GetParentItem(Item item) = 0;
    virtual std::wstring GetItemText(Item item) = 0;
    virtual std::intptr_t GetItemData(Item item) = 0;
};

/// The frame's members a save reads and writes, borrowed for the job. The target receives WM_APPEND_LOG
/// (after `*logLine` was written), the progress messages and the jobs' WM_SHOW_PROGRESS and
/// WM_SHOW_JOB_MESSAGE (the closing message box). Used by the one save
/// worker; the target's handlers run on the UI thread.
struct SaveJobContext {
    CRunState* runState = nullptr;                   ///< busy flag, options, temporary work folder
    CMessageTarget* target = nullptr;                ///< the frame
    std::wstring* logLine = nullptr;                 ///< the frame's m_strLogLine
    CCheckedTreeSource* tree = nullptr;
    std::vector<MboxFileEntry>* entries = nullptr;   ///< the frame's m_arrFileEntries
    CMboxFile** currentMboxFile = nullptr;           ///< the frame's current-mailbox members
    unsigned char* currentIsImm = nullptr;
    unsigned char* currentHasAttachmentsFolder = nullptr;
    /// Threads that cut and import mails ahead of the PST commits (0: all on the save thread).
    unsigned importThreads = 0;
    /// When set, log lines go to the window through it, and the save does not wait for each of them; the
    /// progress bar's showing and the closing message come after every line logged before them.
    CLogRelay* logRelay = nullptr;

    /// Writes `line` into the frame's log member and sends WM_APPEND_LOG (or gives it to the relay).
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
