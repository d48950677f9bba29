// A compound file (OLE2 structured storage) written front to back: storages and streams, through libgsf.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace vt::msg {

namespace detail {
struct GsfHandle;
}

/// One stream being written; only one stream of a file is open at a time. Closed by Close or the destructor.
class CfbStream {
public:
    CfbStream();
    explicit CfbStream(std::unique_ptr<detail::GsfHandle> handle);
    ~CfbStream();
    CfbStream(CfbStream&&) noexcept;
    CfbStream& operator=(CfbStream&&) noexcept;
    bool IsNull() const { return !m_handle; }
    bool Write(std::string_view bytes);
    bool Close();

private:
    std::unique_ptr<detail::GsfHandle> m_handle;
};

/// One storage of the file (the root or a nested one). Children are written one after another; a storage is
/// closed after all of its children.
class CfbStorage {
public:
    CfbStorage();
    explicit CfbStorage(std::unique_ptr<detail::GsfHandle> handle);
    ~CfbStorage();
    CfbStorage(CfbStorage&&) noexcept;
    CfbStorage& operator=(CfbStorage&&) noexcept;
    bool IsNull() const { return !m_handle; }

    /// A whole stream at once.
    bool AddStream(const std::string& name, std::string_view bytes);
    /// A stream written in pieces (large values go to the file as they come).
    CfbStream OpenStream(const std::string& name);
    CfbStorage AddStorage(const std::string& name);
    /// The storage's class id (16 bytes as stored).
    bool SetClassId(const unsigned char (&clsid)[16]);
    bool Close();

private:
    std::unique_ptr<detail::GsfHandle> m_handle;
};

/// The whole compound file over an open stdio stream (the caller keeps and closes it): 512-byte sectors,
/// 64-byte mini sectors, streams under 4,096 bytes in the mini stream.
class CfbFile {
public:
    CfbFile();
    ~CfbFile();
    CfbFile(const CfbFile&) = delete;
    CfbFile& operator=(const CfbFile&) = delete;

    /// Any thread. False with `error` set when libgsf refuses the stream.
    bool Create(std::FILE* file, const std::string& name, std::string& error);
    CfbStorage& Root() { return m_root; }
    /// Writes the directory and allocation tables; false when any write failed.
    bool Close();

private:
    std::unique_ptr<detail::GsfHandle> m_sink;
    CfbStorage m_root;
};

}  // namespace vt::msg
