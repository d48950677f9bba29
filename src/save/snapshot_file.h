// The scan snapshot file (".TDWSNAP"): per mailbox file its path, ".imm" flags and mail-offset index.
//
// Layout, little-endian, no header, magic number, version, checksum or padding:
//   fileCount             u32
//   fileCount times:
//     pathLength          u32          UTF-16 code units
//     path                u16[pathLength]  no terminator
//     isImm               u8
//     hasAttachmentsFolder u8
//     offsetCount         u64
//     offsets             u64[offsetCount]  0, the start of every further mail, the file length
// The file ends after the last record.
#pragma once

#include "save/buffered_file_writer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vt {

/// One mailbox file of a snapshot.
struct SnapshotRecord {
    std::wstring path;
    std::uint8_t isImm = 0;
    std::uint8_t hasAttachmentsFolder = 0;
    std::vector<std::uint64_t> offsets;
};

/// Writes a snapshot record by record. Any thread; not for concurrent use of one object.
class CSnapshotWriter {
public:
    /// Starts the file under a hidden name; Close puts it in place of an existing one once it is whole. False with
    /// the reason in GetError().
    bool Create(const std::wstring& path);
    bool WriteFileCount(std::uint32_t count);
    bool WriteRecord(const std::wstring& path, std::uint8_t isImm, std::uint8_t hasAttachmentsFolder,
                     const std::vector<std::uint64_t>& offsets);
    /// Writes what is buffered and closes; false when any write failed.
    bool Close();
    const std::wstring& GetError() const { return m_writer.GetError(); }

private:
    void PutU32(std::uint32_t value);
    void PutU64(std::uint64_t value);

    CBufferedFileWriter m_writer;
};

/// Where the bytes of a snapshot come from: a buffer in memory or an open file.
class CSnapshotSource {
public:
    virtual ~CSnapshotSource() = default;
    /// Bytes not yet read.
    virtual std::uint64_t Remaining() const = 0;
    /// Reads exactly `size` bytes; false (nothing promised about `out`) when fewer are left or reading fails.
    virtual bool Read(void* out, std::size_t size) = 0;
};

/// Reads a whole snapshot. Nothing is read past the source's end or past any buffer: every count and length is
/// checked against the bytes left before anything is allocated or read. Refused: a file that ends inside a field,
/// a count or length larger than the rest of the file can hold, offsets that do not start at 0 (an index of one
/// element, the mailbox's length alone, is what a stopped scan leaves and is taken as it is) or that decrease,
/// a path with a zero code unit before its end (zero code units at its very end are dropped), and bytes after
/// the last record. On refusal `records` is empty and `reason` names the first bad record ("record 2 of 3: ...").
/// Returns 1, or 0 when refused. Any thread.
int ReadSnapshot(CSnapshotSource& source, std::vector<SnapshotRecord>& records, std::wstring& reason);
/// The same over a buffer.
int ParseSnapshot(const std::uint8_t* data, std::size_t size, std::vector<SnapshotRecord>& records,
                  std::wstring& reason);
/// Opens and reads the file at `path`. 0 with `reason` when it cannot be opened or is refused.
int LoadSnapshotFile(const std::wstring& path, std::vector<SnapshotRecord>& records, std::wstring& reason);

/// Whether a record's index still covers its mailbox as it is now: true for a record without offsets and for
/// one whose last offset is the mailbox's present length.
bool SnapshotMatchesLength(const SnapshotRecord& record, std::uint64_t length);

}  // namespace vt
