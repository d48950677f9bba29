// An output file that appears whole or not at all: written without a name (or, where the system cannot, under a
// hidden name in its folder), flushed, then put in place under its own name. Never written through a link.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <string>
#include <string_view>

namespace vt {

/// One output file being written, or its bytes gathered in memory to be written later as one piece (see
/// OpenInMemory). Any thread; one object per file. Destroyed without Commit, it leaves nothing behind (the
/// hidden file is removed), and whatever was at the target before stays as it was. A target that is a device
/// or a pipe is written as it is (it has no content to keep whole, and is never replaced).
class ExportFile {
public:
    enum class Mode {
        Replace,    ///< put in place over whatever is at the target (an existing file, or a link, is replaced,
                    ///< never written through)
        CreateNew,  ///< put in place only where nothing is at the target: Open refuses a name that is taken (a
                    ///< file, a link), and so does Commit should the name be taken meanwhile
    };

    ExportFile() = default;
    ~ExportFile();
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;

    /// Opens the hidden file for `path`; false with `error` set on failure. In CreateNew mode AlreadyExists() then
    /// tells whether the name was taken, so that the caller may try another.
    bool Open(const std::wstring& path, Mode mode, std::string& error);
    /// Whether Finish waits until the file is on the disk (a power loss then leaves it whole or under no name).
    /// Off by default: a wait per file would cost numbered mail files most of their speed (the system writes
    /// them when it will); a killed run leaves them whole or absent either way. Call before Open.
    void SetWaitForDisk(bool wait) { m_waitForDisk = wait; }
    bool AlreadyExists() const { return m_exists; }
    /// Gathers what is written in memory instead of a file; TakeBytes gives it. Many threads can so prepare
    /// files that one thread then puts into a folder, where threads creating files at once wait on each other.
    void OpenInMemory();
    bool IsOpen() const { return m_file || m_inMemory; }
    bool Write(const void* data, std::size_t size);
    bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
    /// Overwrites bytes already written, from `offset` (such as a header completed last).
    bool WriteAt(std::uint64_t offset, const void* data, std::size_t size);
    /// Why the first failed write failed, in the system's words; empty while none has.
    const std::string& WriteError() const { return m_writeError; }
    /// Why the last failed Open, Finish or Commit failed, in the system's words alone.
    const std::string& SystemReason() const { return m_reason; }
    /// The bytes gathered in memory; the object is closed after it.
    std::string TakeBytes();
    /// Writes `bytes` as the file `path` with one write: created new, or, where something is there already,
    /// replacing it as Mode::Replace does. False with `error` set on failure, with nothing left behind.
    static bool WriteWhole(const std::wstring& path, std::string_view bytes, std::string& error);
    /// Flushes the file (see SetWaitForDisk) and closes it, under a hidden name (HiddenPath), so that a last step
    /// may work on the closed file (a rebuild in place) before Commit. False with `error` set when any write,
    /// the flush or the close failed; the hidden file is then removed.
    bool Finish(std::string& error);
    /// The file after Finish, under its hidden name in the target's folder; empty when there is none (a file
    /// being written may have no name yet).
    std::wstring HiddenPath() const;
    /// Finishes the file (when Finish was not called) and puts it in place. False with `error` set when any
    /// write failed or the name cannot be had; the hidden file is then removed.
    bool Commit(std::string& error);
    /// Drops what was written.
    void Discard();
    /// Removes from `folder` (not below it) the hidden files of writers that never got to their end (a run that
    /// was killed): plain files whose names are exactly those this class gives. Call only where no writer of
    /// this program can be at work in the folder (the caller knows). Returns how many were removed.
    static std::size_t RemoveLeftovers(const std::wstring& folder);
    /// A new hidden name in the folder of `target`, of the kind RemoveLeftovers removes: for a file that a caller
    /// writes ahead and puts in place under `target` itself later. Any thread.
    static std::wstring HiddenNameBeside(const std::wstring& target);
    const std::wstring& TargetPath() const { return m_target; }

private:
    /// Flushes and closes the stream; a file without a name stays open (m_unnamedFd) to be named. False with
    /// `error` set when a write, the flush or the close failed; what was written is dropped then.
    bool Close(std::string& error);
    /// Gives the file without a name a hidden name in the target's folder.
    bool NameHidden(std::string& error);
    /// Drops the file written: its hidden name is removed, a file without a name closed.
    void DropWritten();

    std::FILE* m_file = nullptr;
    bool m_unnamed = false;     ///< written without a name (O_TMPFILE): linked to its name at Commit
    int m_unnamedFd = -1;       ///< that file, its stream closed, until it has a name
    std::string m_bytes;  ///< what is written, in memory mode
    bool m_inMemory = false;
    bool m_finished = false;    ///< flushed and closed under the hidden name
    bool m_direct = false;      ///< the target is a device or a pipe: written as it is, nothing to put in place
    bool m_waitForDisk = false;
    std::string m_reason;
    std::string m_writtenPath;  ///< the hidden file, in the system's encoding
    std::string m_targetNative;
    std::wstring m_target;
    Mode m_mode = Mode::Replace;
    bool m_exists = false;
    bool m_failed = false;
    std::string m_writeError;
};

}  // namespace vt
