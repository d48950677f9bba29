// The byte stream that a mail file is loaded into before the mail message object parses it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace vt {

/// The ADO stream stand-in: Open, LoadFromFile, Close. Not shared between threads; any thread.
class CAdoStream {
public:
    CAdoStream();
    ~CAdoStream();
    CAdoStream(const CAdoStream&) = delete;
    CAdoStream& operator=(const CAdoStream&) = delete;

    /// Opens an empty stream. Returns true on success (the caller tests it; it does not throw).
    bool Open();
    /// Replaces the stream's content with the bytes of the file at `path`. Throws CCdoError when the stream is
    /// not open or the file cannot be read.
    void LoadFromFile(const std::wstring& path);
    /// Appends bytes to the stream's content (a mail held in memory). Throws CCdoError when the stream is not open.
    void Write(const void* data, std::size_t size);
    /// Closes the stream and drops its content; a closed stream may be opened again.
    void Close();
    bool IsOpen() const { return m_open; }

    struct Content;
    /// The loaded bytes (for the message object); null before a load.
    const Content* GetContent() const { return m_content.get(); }

private:
    bool m_open = false;
    std::unique_ptr<Content> m_content;
};

}  // namespace vt
