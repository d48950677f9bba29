// A file written front to back through a buffer, with how its creation and writes ended: the byte writer
// below the snapshot file and the UTF-16 text files. The file appears under its name only when it is whole.
#pragma once

#include "os/export_file.h"

#include <cstddef>
#include <string>

namespace vt {

/// One file being written. Not for concurrent use of one object; any thread.
class CBufferedFileWriter {
public:
    /// Bytes gathered before FlushIfFull writes them.
    static constexpr std::size_t kFlushSize = 1 << 20;

    /// Starts the file `path` under a hidden name in its folder; an existing file at `path` stays as it is until
    /// Close puts the new one in its place. False with the reason in GetError().
    bool Create(const std::wstring& path);
    /// The bytes gathered for the next write: append to it, then call FlushIfFull.
    std::string& Buffer() { return m_buffer; }
    void Append(const void* data, std::size_t size);
    /// Writes what is buffered once it reaches kFlushSize; false when a write has failed.
    bool FlushIfFull();
    /// Writes what is buffered. False when the file is not open or a write failed: the reason is kept in
    /// GetError() and what follows is dropped, so the file is reported incomplete.
    bool Flush();
    /// Writes what is buffered, flushes and closes the file and puts it in place; false when the file was never
    /// open or any write, the flush or the close failed (reason in GetError()): the new file is then dropped, and
    /// the one it was to replace stays.
    bool Close();

    bool Failed() const { return m_bFailed; }
    const std::wstring& GetError() const { return m_strError; }

private:
    ExportFile m_file;
    std::string m_buffer;
    bool m_bFailed = false;
    std::wstring m_strError;
};

}  // namespace vt
