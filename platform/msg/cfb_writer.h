// A compound file (OLE2 structured storage, version 3) written front to back: storages and streams.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vt {
class ExportFile;
}

namespace vt::msg {

namespace detail {
struct CfbState;
}

/// One stream being written; only one stream of a file is open at a time. Closed by Close or the destructor.
/// A stream that reaches 4,096 bytes goes to the file in whole sectors as its bytes come; a shorter one is kept
/// for the mini stream.
class CfbStream {
public:
    CfbStream();
    CfbStream(detail::CfbState* state, std::uint32_t entry);
    ~CfbStream();
    CfbStream(CfbStream&&) noexcept;
    CfbStream& operator=(CfbStream&&) noexcept;
    bool IsNull() const { return !m_state; }
    bool Write(std::string_view bytes);
    bool Close();

private:
    detail::CfbState* m_state = nullptr;  ///< owned by the CfbFile
    std::uint32_t m_entry = 0;
};

/// One storage of the file (the root or a nested one). Children are written one after another; a storage is
/// closed after all of its children.
class CfbStorage {
public:
    CfbStorage();
    CfbStorage(detail::CfbState* state, std::uint32_t entry);
    ~CfbStorage();
    CfbStorage(CfbStorage&&) noexcept;
    CfbStorage& operator=(CfbStorage&&) noexcept;
    bool IsNull() const { return !m_state; }

    /// A whole stream at once.
    bool AddStream(const std::string& name, std::string_view bytes);
    /// A stream written in pieces (large values go to the file as they come).
    CfbStream OpenStream(const std::string& name);
    CfbStorage AddStorage(const std::string& name);
    /// The storage's class id (16 bytes as stored).
    bool SetClassId(const unsigned char (&clsid)[16]);
    bool Close();

private:
    detail::CfbState* m_state = nullptr;  ///< owned by the CfbFile
    std::uint32_t m_entry = 0;
};

/// The whole compound file into an open export file (the caller keeps and commits it; the header is written
/// last, back at the start): 512-byte sectors, 64-byte mini sectors, streams under
/// 4,096 bytes in the mini stream, the directory and the allocation tables after the data. The entries of one
/// storage form a balanced red-black tree.
class CfbFile {
public:
    CfbFile();
    ~CfbFile();
    CfbFile(const CfbFile&) = delete;
    CfbFile& operator=(const CfbFile&) = delete;

    /// Any thread (one file per thread). False with `error` set when the start cannot be written.
    bool Create(ExportFile& out, const std::string& name, std::string& error);
    CfbStorage& Root() { return m_root; }
    /// Writes the directory and allocation tables; false when any write failed.
    bool Close();

private:
    std::unique_ptr<detail::CfbState> m_state;
    CfbStorage m_root;
};

}  // namespace vt::msg
