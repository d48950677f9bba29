/*
 * Holds a mail's bytes in a GMime memory stream for the message object to parse. Open marks the
 * stream open and drops any earlier content. LoadFromFile then replaces the content with a file's
 * bytes, or Write appends bytes, creating an empty memory stream on first use. Both throw
 * CCdoError when the stream is not open or the content would pass the largest guint, which is
 * GByteArray's length type. Close clears both the flag and the content. The constructor
 * initialises GMime before any stream can be made.
 */
#include "cdo/ado_stream.h"

#include "cdo/ado_stream_content.h"
#include "cdo/cdo_error.h"
#include "cdo/gmime_library.h"
#include "os/binary_file.h"
#include "os/text_convert.h"

#include <limits>

namespace vt {

CAdoStream::CAdoStream() { EnsureGMimeInitialised(); }

CAdoStream::~CAdoStream() = default;

bool CAdoStream::Open()
{
    m_open = true;
    // Reopening an open stream drops its content, so the next Write starts from empty rather than
    // appending.
    m_content.reset();
    return true;
}

void CAdoStream::LoadFromFile(const std::wstring& path)
{
    if (!m_open)
        throw CCdoError("the stream is not open");
    CBinaryFile file;
    if (!file.OpenRead(path))
        throw CCdoError("cannot open the file " + ToUtf8(path));
    std::uint64_t length = file.GetLength();
    // GByteArray sizes are guint, so a file larger than that cannot be held in one array.
    if (length > static_cast<std::uint64_t>(std::numeric_limits<guint>::max()))
        throw CCdoError("the file is too large for the stream");
    GByteArray* bytes = g_byte_array_sized_new(static_cast<guint>(length));
    g_byte_array_set_size(bytes, static_cast<guint>(length));
    std::uint64_t done = 0;
    // ReadAt may return fewer bytes than asked, so reading continues from `done`; a read of 0 ends
    // the loop early.
    while (done < length) {
        std::size_t got = file.ReadAt(done, bytes->data + done, static_cast<std::size_t>(length - done));
        if (got == 0)
            break;
        done += got;
    }
    g_byte_array_set_size(bytes, static_cast<guint>(done));   // a file that shrank while read gives what was there
    auto content = std::make_unique<Content>();
    content->stream = CGObjectPtr<GMimeStream>(g_mime_stream_mem_new_with_byte_array(bytes));   // owns `bytes`
    m_content = std::move(content);
}

void CAdoStream::Write(const void* data, std::size_t size)
{
    if (!m_open)
        throw CCdoError("the stream is not open");
    // The memory stream is made on the first Write, so a Write of zero bytes on a fresh open
    // stream still leaves GetContent non-null with empty content.
    if (!m_content) {
        m_content = std::make_unique<Content>();
        m_content->stream = CGObjectPtr<GMimeStream>(g_mime_stream_mem_new());
    }
    if (size == 0)
        return;
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(m_content->stream.Get()));
    // The sum is formed in 64 bits so it cannot wrap; for example len 4294967000 plus 1000 passes
    // the guint maximum and throws instead of truncating.
    if (static_cast<std::uint64_t>(bytes->len) + size > std::numeric_limits<guint>::max())
        throw CCdoError("the stream cannot grow that far");
    g_byte_array_append(bytes, static_cast<const guint8*>(data), static_cast<guint>(size));
}

void CAdoStream::Close()
{
    m_open = false;
    m_content.reset();
}

}  // namespace vt
