// Where a save puts each mailbox's output: unique names, the folder-hierarchy mirror and one folder per mailbox.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace vt {

/// `folder` + `name`, or, while that exists as a file or folder, `folder` + k + `name` for k = 0, 1, 2, ...
/// `folder` ends with a separator. Any thread.
std::wstring MakeUniquePath(const std::wstring& folder, const std::wstring& name);

/// The folder path of a mailbox below its root, split at separators (directories first, the file name last):
/// "/home/ann/inbox.mbox" gives {"home", "ann", "inbox.mbox"}; on Windows "C:\Mail\inbox.mbox" gives
/// {"Mail", "inbox.mbox"} and a network path "\\srv\share\inbox.mbox" {"srv", "share", "inbox.mbox"}.
/// Empty for a path that has no root (a relative path) or whose segments cannot be used as folder names
/// ("." or ".."). Any thread.
std::vector<std::wstring> HierarchySegments(const std::wstring& mailboxPath);

/// Removes from `folder` the hidden files of output files that a killed save never finished, when this process
/// holds the program's single-instance lock (no other copy of the program can be writing them); otherwise does
/// nothing. Only while no save of this process writes into `folder`. Any thread.
void RemoveKilledSaveLeftovers(const std::wstring& folder);

/// The output folder of a mailbox, and why it could not be made.
struct OutputFolder {
    std::wstring path;    ///< ends with a separator
    bool made = false;    ///< false: `reason` says what failed; nothing can be written there
    std::string reason;
};

/// The output folders of one save. Every mailbox gets a folder of its own: without the hierarchy option a new
/// folder named after the mailbox file (made unique with a counter); with it the destination, the mailbox's
/// folder path without its root and the file name, used as it is when it exists (a repeated save replaces its
/// numbered files). A mailbox the hierarchy cannot map (no root), and a second mailbox of one save that maps
/// to a folder an earlier one of the same save took, get a counter-made folder beside that place instead, so
/// that no mailbox writes into another's folder. The save's worker thread only.
class COutputFolders {
public:
    /// `destination` with a trailing separator added when it lacks one; `hierarchy`: the folder-hierarchy option.
    COutputFolders(std::wstring destination, bool hierarchy);

    /// Computes and creates the output folder of `mailboxPath` (each missing level in turn). A folder that was
    /// there already loses the hidden files a killed save left in it (RemoveKilledSaveLeftovers).
    OutputFolder Make(const std::wstring& mailboxPath);

    const std::wstring& Destination() const { return m_destination; }

private:
    std::wstring m_destination;
    bool m_hierarchy;
    std::set<std::wstring> m_taken;  ///< output folders handed out in this save
};

}  // namespace vt
