// A text file written as UTF-16LE code units through a buffer: the log file and the HTML report use it.
#pragma once

#include "save/buffered_file_writer.h"

#include <string>
#include <string_view>

namespace vt {

/// How writing a text file ended.
enum class TextFileStatus {
    Written,       ///< created and every byte written
    CannotCreate,  ///< the file could not be created; nothing was written
    WriteFailed,   ///< created, but a write failed part-way (for example a full disk); the file is incomplete
};

struct TextFileResult {
    TextFileStatus status = TextFileStatus::Written;
    std::wstring error;  ///< the system's reason when status is not Written
};

/// One text file being written. Not for concurrent use of one object; any thread.
class CUtf16TextFile {
public:
    /// Starts the file under a hidden name; Close puts it in place of an existing one once it is whole. False with
    /// the reason in GetError().
    bool Create(const std::wstring& path);
    /// The byte-order mark FF FE.
    void AppendBom();
    /// The text as UTF-16LE (characters above U+FFFF as surrogate pairs).
    void Append(std::wstring_view text);
    /// The text followed by CR LF.
    void AppendLine(std::wstring_view text);
    /// Writes what is buffered and closes the file; false when any write failed (reason in GetError()).
    bool Close();

    bool Failed() const { return m_writer.Failed(); }
    const std::wstring& GetError() const { return m_writer.GetError(); }

private:
    CBufferedFileWriter m_writer;
};

/// Appends `text` to `out` as UTF-16LE bytes.
void AppendUtf16Le(std::string& out, std::wstring_view text);

}  // namespace vt
