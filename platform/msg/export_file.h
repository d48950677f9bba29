// Files written by the item export: put in place whole at the end, and never written through a link.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <string>
#include <string_view>

namespace vt::msg {

/// One output file being written, or its bytes gathered in memory to be written later as one piece (see
/// OpenInMemory). Any thread; one object per file. Destroyed without Commit, it leaves nothing behind (the
/// temporary or new file is removed).
class ExportFile {
public:
    enum class Mode {
        Replace,    ///< written under a temporary name beside the target, then renamed onto it: an existing file
                    ///< (or a link) at the target is replaced, never written through
        CreateNew,  ///< the target itself, created exclusively: refused when anything (a file, a link) is there
    };

    ExportFile() = default;
    ~ExportFile();
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;

    /// Opens the file for `path`; false with `error` set on failure. In CreateNew mode AlreadyExists() then tells
    /// whether the name was taken, so that the caller may try another.
    bool Open(const std::wstring& path, Mode mode, std::string& error);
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
    /// The bytes gathered in memory; the object is closed after it.
    std::string TakeBytes();
    /// Writes `bytes` as the file `path` with one write: created new, or, where something is there already,
    /// replacing it as Mode::Replace does. False with `error` set on failure, with nothing left behind.
    static bool WriteWhole(const std::wstring& path, std::string_view bytes, std::string& error);
    /// Flushes, closes and puts the file in place. False with `error` set when any write failed; the file is
    /// then removed.
    bool Commit(std::string& error);
    /// Drops what was written.
    void Discard();
    const std::wstring& TargetPath() const { return m_target; }

private:
    std::FILE* m_file = nullptr;
    std::string m_bytes;  ///< what is written, in memory mode
    bool m_inMemory = false;
    std::string m_writtenPath;  ///< the file actually open (temporary in Replace mode), in the system's encoding
    std::string m_targetNative;
    std::wstring m_target;
    Mode m_mode = Mode::Replace;
    bool m_exists = false;
    bool m_failed = false;
    std::string m_writeError;
};

}  // namespace vt::msg
