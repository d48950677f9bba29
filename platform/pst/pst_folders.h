// The folders of a store: their properties, hierarchy and contents tables, the contents rows kept aside while a
// folder is filled, and writing them all as nodes.
#pragma once

#include "pst_file.h"
#include "pst_ltp.h"
#include "pst_message_writer.h"
#include "pst_row_spill.h"
#include "pst_table_columns.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vt::pst {

class NodeDatabase;

struct Folder {
    /// A compact contents row (PackRow of its columns) in the row spill.
    struct RowRef {
        NodeId nid = 0;
        std::uint32_t size = 0;
        std::uint64_t offset = 0;
    };
    NodeId nid = 0;
    NodeId parent = 0;
    std::u16string name;
    std::u16string containerClass;
    std::uint32_t count = 0;
    std::uint32_t unread = 0;
    std::vector<NodeId> children;
    bool rowsLoaded = false;
    std::vector<RowRef> rows;  ///< the contents rows, kept in the spill
    TableCost contentsCost;    ///< of `rows`, against StoreLimits
    /// Where the next writing of the contents table starts: a folder being filled only gains rows at its end,
    /// and its table is written again at every checkpoint.
    TcResume contentsResume;
    bool pcDirty = false;
    bool hierDirty = false;
    bool contentsDirty = false;
    bool assocMissing = false;
};

/// Every folder of one store. Not for concurrent use. Failing calls leave a reason in Error().
class FolderSet {
public:
    explicit FolderSet(NodeDatabase& db) : m_db(db) {}

    Folder* Find(NodeId nid);
    const Folder* Find(NodeId nid) const;
    /// Adds a folder below `parent` (the root is its own parent).
    NodeId Add(NodeId nid, NodeId parent, std::u16string name, std::u16string containerClass);
    /// Reads every folder of the file.
    bool Load();
    /// Writes every folder that changed: its property context and tables.
    bool WriteAll();
    /// True when a folder changed since the last WriteAll.
    bool Modified() const { return m_modified; }
    /// At most what WriteAll would write for the folders that changed and for `adding` (about to change): their
    /// property contexts and tables. For the room a store keeps to close.
    std::uint64_t RewriteBytes(NodeId adding) const;

    /// Reads a folder's contents rows, when they are not at hand yet.
    bool LoadRows(Folder& f);
    /// Why a laid-out message cannot join the folder; null when it can.
    static const char* Refusal(const Folder& f, const LaidOutMessage& l, const StoreLimits& limits);
    /// Makes a message whose blocks are in the file a member of the folder; its new NID.
    NodeId Admit(Folder& f, const LaidOutMessage& l);
    /// Removes a message from its folder (rows loaded) and from the file.
    bool RemoveMessage(Folder& f, NodeId message);
    /// Removes every message of the folder (rows loaded).
    void Purge(Folder& f);

    /// The properties of a folder's property context and hierarchy row.
    static std::vector<Property> RowProps(const Folder& f);
    const std::string& Error() const { return m_error; }

private:
    bool Fail(std::string why);
    void Touch(Folder& f);
    Folder::RowRef KeepPackedRow(NodeId nid, std::string_view packed);
    bool RowColumns(const Folder::RowRef& r, std::vector<Property>& columns);
    bool Write(Folder& f);

    NodeDatabase& m_db;
    RowSpill m_spill;
    std::map<NodeId, Folder> m_folders;
    std::string m_error;
    bool m_modified = false;
};

}  // namespace vt::pst
