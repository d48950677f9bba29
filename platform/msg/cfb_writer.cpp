#include "msg/cfb_writer.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <mutex>

namespace vt::msg {

namespace detail {

/// An owned libgsf output (stream, storage or sink): closed, then unreferenced.
struct GsfHandle {
    explicit GsfHandle(GsfOutput* o) : out(o) {}
    ~GsfHandle()
    {
        if (out) {
            if (!gsf_output_is_closed(out))
                gsf_output_close(out);
            g_object_unref(out);
        }
    }
    GsfHandle(const GsfHandle&) = delete;
    GsfHandle& operator=(const GsfHandle&) = delete;
    GsfOutput* out = nullptr;
};

}  // namespace detail

namespace {

void InitGsfOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
}

std::unique_ptr<detail::GsfHandle> NewChild(detail::GsfHandle* parent, const std::string& name, bool storage)
{
    if (!parent || !parent->out)
        return nullptr;
    GsfOutput* child = gsf_outfile_new_child(GSF_OUTFILE(parent->out), name.c_str(), storage ? TRUE : FALSE);
    if (!child)
        return nullptr;
    return std::make_unique<detail::GsfHandle>(child);
}

bool CloseHandle(std::unique_ptr<detail::GsfHandle>& h)
{
    if (!h)
        return false;
    const bool ok = gsf_output_is_closed(h->out) || gsf_output_close(h->out);
    h.reset();
    return ok;
}

}  // namespace

// ---- CfbStream ------------------------------------------------------------------------------------------

CfbStream::CfbStream() = default;
CfbStream::CfbStream(std::unique_ptr<detail::GsfHandle> handle) : m_handle(std::move(handle)) {}
CfbStream::~CfbStream() = default;
CfbStream::CfbStream(CfbStream&&) noexcept = default;
CfbStream& CfbStream::operator=(CfbStream&&) noexcept = default;

bool CfbStream::Write(std::string_view bytes)
{
    if (!m_handle)
        return false;
    // libgsf takes sizes as gsize, but writes big streams in slices anyway; keep each call moderate.
    constexpr std::size_t kSlice = 1 << 20;
    while (!bytes.empty()) {
        const std::size_t n = bytes.size() < kSlice ? bytes.size() : kSlice;
        if (!gsf_output_write(m_handle->out, n, reinterpret_cast<const guint8*>(bytes.data())))
            return false;
        bytes.remove_prefix(n);
    }
    return true;
}

bool CfbStream::Close()
{
    return CloseHandle(m_handle);
}

// ---- CfbStorage -----------------------------------------------------------------------------------------

CfbStorage::CfbStorage() = default;
CfbStorage::CfbStorage(std::unique_ptr<detail::GsfHandle> handle) : m_handle(std::move(handle)) {}
CfbStorage::~CfbStorage() = default;
CfbStorage::CfbStorage(CfbStorage&&) noexcept = default;
CfbStorage& CfbStorage::operator=(CfbStorage&&) noexcept = default;

bool CfbStorage::AddStream(const std::string& name, std::string_view bytes)
{
    CfbStream s = OpenStream(name);
    return !s.IsNull() && s.Write(bytes) && s.Close();
}

CfbStream CfbStorage::OpenStream(const std::string& name)
{
    return CfbStream(NewChild(m_handle.get(), name, false));
}

CfbStorage CfbStorage::AddStorage(const std::string& name)
{
    return CfbStorage(NewChild(m_handle.get(), name, true));
}

bool CfbStorage::SetClassId(const unsigned char (&clsid)[16])
{
    return m_handle && gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(m_handle->out), clsid);
}

bool CfbStorage::Close()
{
    return CloseHandle(m_handle);
}

// ---- CfbFile --------------------------------------------------------------------------------------------

CfbFile::CfbFile() = default;

CfbFile::~CfbFile()
{
    m_root = CfbStorage();
    m_sink.reset();
}

bool CfbFile::Create(std::FILE* file, const std::string& name, std::string& error)
{
    InitGsfOnce();
    GsfOutput* sink = gsf_output_stdio_new_FILE(name.c_str(), file, TRUE);
    if (!sink) {
        error = "the compound-file writer cannot use the file";
        return false;
    }
    m_sink = std::make_unique<detail::GsfHandle>(sink);
    GsfOutfile* root = gsf_outfile_msole_new_full(sink, 512, 64);
    if (!root) {
        m_sink.reset();
        error = "the compound-file writer cannot start";
        return false;
    }
    m_root = CfbStorage(std::make_unique<detail::GsfHandle>(GSF_OUTPUT(root)));
    return true;
}

bool CfbFile::Close()
{
    const bool rootOk = m_root.Close();
    bool sinkOk = false;
    if (m_sink) {
        sinkOk = gsf_output_is_closed(m_sink->out) || gsf_output_close(m_sink->out);
        m_sink.reset();
    }
    return rootOk && sinkOk;
}

}  // namespace vt::msg
