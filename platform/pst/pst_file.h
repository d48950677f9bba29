// A Unicode PST file: create or reopen one of ours, add folders and messages, read them back, delete them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vt::pst {

/// Property types used by the writer ([MS-OXCDATA] 2.11.1).
enum class PropType : std::uint16_t {
    Int16 = 0x0002,
    Int32 = 0x0003,
    Boolean = 0x000B,
    Int64 = 0x0014,
    String8 = 0x001E,
    Unicode = 0x001F,
    SysTime = 0x0040,   ///< FILETIME: 100 ns units since 1601-01-01 UTC
    Guid = 0x0048,
    Binary = 0x0102,
    MultiUnicode = 0x101F,
};

/// Hands bytes on piece by piece, in order; false stops the reading.
using BytePieceSink = std::function<bool(std::string_view)>;

/// The bytes of a big attachment or a big text value (the body, as UTF-16LE) left where they came from (the mail
/// file it was imported from) and read again, in pieces, each time they are written, so that they are never held
/// whole. One thread at a time.
class AttachmentContent {
public:
    virtual ~AttachmentContent() = default;
    virtual std::uint64_t Size() const = 0;
    /// Hands every byte to `sink`; false when they cannot be read (or `sink` stopped).
    virtual bool Read(const BytePieceSink& sink) const = 0;
};

/// A value read in pieces from where it came from: the bytes a Unicode value holds as UTF-16LE, or those of a
/// Binary one.
using ValueContent = std::shared_ptr<const AttachmentContent>;

using PropData = std::variant<std::int64_t,               // Int16, Int32, Boolean, Int64, SysTime
                              std::u16string,             // Unicode
                              std::string,                // String8, Binary, Guid (16 bytes)
                              std::vector<std::u16string>,   // MultiUnicode
                              ValueContent>;              // a big Unicode or Binary value, read when written

/// A named property's name ([MS-OXCDATA] 2.6.1): property set GUID (16 bytes) and a LID or a string name.
struct NamedPropertyName {
    std::string guid;        ///< 16 bytes, as stored
    std::uint32_t lid = 0;   ///< used when `name` is empty
    std::u16string name;
    bool operator==(const NamedPropertyName&) const = default;
};

struct Property {
    std::uint16_t id = 0;      ///< property id (< 0x8000); ignored when `named` is set
    PropType type = PropType::Int32;
    PropData value;
    std::shared_ptr<NamedPropertyName> named;  ///< set for a named property; the store maps it to an id >= 0x8000
};

/// An ordered set of properties; setting an id again replaces the value.
class PropertyBag {
public:
    void Set(Property p);
    void SetInt32(std::uint16_t id, std::int32_t v) { Set({id, PropType::Int32, std::int64_t{v}, nullptr}); }
    void SetBool(std::uint16_t id, bool v) { Set({id, PropType::Boolean, std::int64_t{v ? 1 : 0}, nullptr}); }
    void SetInt64(std::uint16_t id, std::int64_t v) { Set({id, PropType::Int64, v, nullptr}); }
    void SetTime(std::uint16_t id, std::int64_t fileTime) { Set({id, PropType::SysTime, fileTime, nullptr}); }
    void SetString(std::uint16_t id, std::u16string v) { Set({id, PropType::Unicode, std::move(v), nullptr}); }
    void SetBinary(std::uint16_t id, std::string bytes) { Set({id, PropType::Binary, std::move(bytes), nullptr}); }
    /// A big Unicode value whose UTF-16LE bytes `content` hands on when it is written.
    void SetStringContent(std::uint16_t id, ValueContent content)
    {
        Set({id, PropType::Unicode, std::move(content), nullptr});
    }
    const Property* Find(std::uint16_t id) const;
    const Property* FindNamed(const NamedPropertyName& name) const;
    bool Remove(std::uint16_t id);
    const std::vector<Property>& All() const { return m_props; }
    std::vector<Property>& All() { return m_props; }

private:
    std::vector<Property> m_props;
};

struct MessageData;

/// One attachment: its properties (PR_ATTACH_METHOD, PR_ATTACH_LONG_FILENAME, PR_ATTACH_MIME_TAG, ...),
/// its bytes (PR_ATTACH_DATA_BIN, for ATTACH_BY_VALUE) or an embedded message (ATTACH_EMBEDDED_MSG).
struct AttachmentData {
    PropertyBag props;
    std::string data;
    std::shared_ptr<MessageData> embedded;
    /// When set, the bytes are read from here instead (`data` is then empty).
    std::shared_ptr<const AttachmentContent> content;

    std::uint64_t DataSize() const { return content ? content->Size() : data.size(); }
    /// Hands the bytes to `sink`: the held ones in one piece, those of `content` in pieces.
    bool ReadData(const BytePieceSink& sink) const { return content ? content->Read(sink) : sink(data); }
};

/// One recipient row (PR_RECIPIENT_TYPE, PR_DISPLAY_NAME, PR_EMAIL_ADDRESS, PR_ADDRTYPE, PR_SMTP_ADDRESS, ...).
struct RecipientData {
    PropertyBag props;
};

/// A whole message as the store keeps it.
struct MessageData {
    PropertyBag props;  ///< message properties (PR_MESSAGE_CLASS, PR_SUBJECT, PR_BODY, PR_HTML, ...)
    std::vector<RecipientData> recipients;
    std::vector<AttachmentData> attachments;
};

using NodeId = std::uint32_t;

struct FolderInfo {
    NodeId nid = 0;
    std::u16string name;
    std::uint32_t contentCount = 0;
    std::uint32_t subfolderCount = 0;
    std::u16string containerClass;
};

/// How much one folder's contents table may hold. The format's limits are the defaults: a table's heap has at
/// most 65,536 blocks, and a node at most 173,400 subnodes (for values too big for the heap). A folder that is
/// full refuses more messages with a clear error instead of writing a table that cannot be read.
///
/// A store being filled is also committed to disk at checkpoints (B-trees, maps and header written and synced;
/// the syncs run beside the adding of the messages after it),
/// so that a run that is killed keeps what was added up to its last checkpoint: at most `checkpointBytes` of
/// store data or `checkpointSeconds` of work are lost, whichever comes first.
struct StoreLimits {
    std::uint64_t contentsHeapBytes = 65000ull * 7500;  ///< counted as TableCost counts them (pst_table_columns)
    std::uint32_t contentsSubnodes = 173000;
    std::uint64_t checkpointBytes = 256ull << 20;
    std::uint32_t checkpointSeconds = 30;
    /// Where the system reserves no disk space ahead (so that a full disk would end the store at its last
    /// checkpoint), also a checkpoint every this many messages, which bounds what such a store loses.
    std::uint32_t checkpointMessages = 1000;
    /// Called after each checkpoint, on the thread that added the message (the file is consistent then).
    std::function<void()> onCheckpoint;
    /// A store that is deleted after use, such as a staging store: nothing waits for the disk, and there are no
    /// checkpoints (a store that does not outlive the run has nothing to keep).
    bool scratch = false;
};

/// A message laid out for one store ahead of its commit (PstFile::PrepareMessage); it moves, it does not copy.
class PreparedMessage {
public:
    PreparedMessage();
    ~PreparedMessage();
    PreparedMessage(PreparedMessage&&) noexcept;
    PreparedMessage& operator=(PreparedMessage&&) noexcept;
    bool IsEmpty() const { return !m_data; }

private:
    friend class PstFile;
    struct Data;
    std::unique_ptr<Data> m_data;
};

/// One open PST file. Not for concurrent use (any thread, one at a time), but for PrepareMessage.
/// Every failing operation returns false / 0 / empty and leaves a reason in LastError().
class PstFile {
public:
    ~PstFile();
    PstFile(const PstFile&) = delete;
    PstFile& operator=(const PstFile&) = delete;

    /// Creates a new store at `path` (the file must not exist) with the message store, the name-to-id map, the
    /// root folder, "Top of Personal Folders" with "Inbox" and "Deleted Items", and the search folders.
    /// `displayName` is the store's PR_DISPLAY_NAME. Null and `error` set on failure.
    static std::unique_ptr<PstFile> Create(const std::wstring& path, const std::u16string& displayName,
                                           std::string& error, const StoreLimits& limits = {});
    /// Reopens a store this writer made; every block's checksum is checked, and any other or damaged file is
    /// refused with a clear error and left untouched. Bytes past the end the header records (what a killed run
    /// added after its last checkpoint) are cut off.
    static std::unique_ptr<PstFile> Open(const std::wstring& path, std::string& error,
                                         const StoreLimits& limits = {});

    NodeId RootFolder() const;            ///< the root of the folder hierarchy (NID 0x122)
    NodeId TopOfPersonalFolders() const;  ///< "Top of Personal Folders" (the IPM subtree)
    NodeId Inbox() const;
    NodeId DeletedItems() const;
    std::u16string DisplayName() const;

    bool GetFolderInfo(NodeId folder, FolderInfo& info) const;
    std::vector<FolderInfo> GetSubfolders(NodeId folder) const;
    /// Creates a sub-folder (PR_CONTAINER_CLASS `containerClass`); 0 on failure.
    NodeId CreateFolder(NodeId parent, const std::u16string& name, const std::u16string& containerClass = u"IPF.Note");

    /// Adds a message to a folder's contents; the store fills in what it owns (PR_ENTRYID and the like). 0 on
    /// failure, among them a folder whose contents table is full (see StoreLimits); the store stays as it was.
    /// A message is added only once its bytes have been handed to the system. The disk space for the message and
    /// for closing the store is reserved ahead: when the disk is full the message is refused, and so is every
    /// later one, and Close keeps every message added before. Where space cannot be reserved, a failed write
    /// ends the store at its last checkpoint: this and every later call fails with the reason, and so does Close.
    NodeId AddMessage(NodeId folder, const MessageData& message);
    /// Does the work of AddMessage that needs no place in the file yet (properties, tables, blocks and their
    /// checksums), so that AddPrepared has little left to do. The one call that may run on other threads: several
    /// at once, and beside any other call but Close and the destructor. The result belongs to this store only.
    /// A message whose values and attachments come to more than kMaxPreparedValueBytes is not laid out ahead
    /// (its blocks would all wait in memory): the result IsEmpty(), and AddMessage is the way to add it.
    PreparedMessage PrepareMessage(const MessageData& message) const;
    static constexpr std::uint64_t kMaxPreparedValueBytes = 8u << 20;
    /// AddMessage for a prepared message: the same result, the same refusals. A message prepared by another
    /// store is refused; a refused one leaves nothing behind.
    NodeId AddPrepared(NodeId folder, PreparedMessage prepared);
    std::vector<NodeId> GetMessages(NodeId folder) const;
    bool ReadMessage(NodeId message, MessageData& out) const;
    bool DeleteMessage(NodeId message);
    /// Deletes every message of the folder (not its sub-folders).
    bool PurgeFolder(NodeId folder);

    /// Writes the B-trees, maps and header; the file is consistent afterwards. Also done by the destructor.
    bool Close();
    const std::string& LastError() const;
    /// True once a write has failed or the disk is full: no message is added any more. Close then fails when
    /// the store cannot be completed, and keeps every message added when the disk ran full.
    bool WriteFailed() const;

private:
    PstFile();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

/// Re-reads a store file and checks every CRC, block signature, B-tree order, allocation map and table;
/// returns the problems found (empty when the file is sound).
std::vector<std::string> VerifyPstFile(const std::wstring& path);

}  // namespace vt::pst
