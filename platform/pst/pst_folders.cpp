// FolderSet: folders as nodes, and their contents rows.
#include "pst_folders.h"

#include "pst_layout.h"
#include "pst_ltp.h"
#include "pst_node_db.h"
#include "pst_prop_values.h"
#include "pst_tags.h"

#include <algorithm>

namespace vt::pst {

using namespace layout;

// Records the reason in m_error and returns false, so a caller can write `return Fail(...)`.
// Error() reports the latest reason, and each later failure overwrites it.
bool FolderSet::Fail(std::string why)
{
    m_error = std::move(why);
    return false;
}

Folder* FolderSet::Find(NodeId nid)
{
    auto it = m_folders.find(nid);
    return it == m_folders.end() ? nullptr : &it->second;
}

const Folder* FolderSet::Find(NodeId nid) const
{
    auto it = m_folders.find(nid);
    return it == m_folders.end() ? nullptr : &it->second;
}

// Marks the folder's property context for rewriting, and its parent's hierarchy table too, because
// that table repeats the folder's RowProps in a row. The root, being its own parent, is excluded
// by the `p != &f` check.
void FolderSet::Touch(Folder& f)
{
    f.pcDirty = true;
    if (Folder* p = Find(f.parent); p && p != &f)
        p->hierDirty = true;
    m_modified = true;
}

// A new folder starts with its rows loaded, since it has none, and with every part dirty. The next
// Write therefore creates its property context, hierarchy, contents and an empty associated
// contents table.
NodeId FolderSet::Add(NodeId nid, NodeId parent, std::u16string name, std::u16string cls)
{
    Folder f;
    f.nid = nid;
    f.parent = parent;
    f.name = std::move(name);
    f.containerClass = std::move(cls);
    f.rowsLoaded = true;
    f.pcDirty = f.hierDirty = f.contentsDirty = f.assocMissing = true;
    m_folders[nid] = std::move(f);
    // The root is passed as its own parent and so is never listed among its own children. A parent
    // that is not found leaves the folder out of every hierarchy table.
    if (parent != nid)
        if (Folder* p = Find(parent)) {
            p->children.push_back(nid);
            // The parent's property context is rewritten because its subfolder flag may change
            // from 0 to 1. Touch marks the grandparent's hierarchy table for the same reason.
            Touch(*p);
            p->hierDirty = true;
        }
    m_modified = true;
    return nid;
}

// Appends the packed columns to the spill and keeps only the NID, the length and the spill offset,
// so each row costs a few bytes in memory.
Folder::RowRef FolderSet::KeepPackedRow(NodeId nid, std::string_view packed)
{
    return {nid, static_cast<std::uint32_t>(packed.size()), m_spill.Append(packed)};
}

// Reads back the bytes at the row's offset and unpacks them. Returns false when the spill read
// fails, leaving `columns` untouched.
bool FolderSet::RowColumns(const Folder::RowRef& r, std::vector<Property>& columns)
{
    std::string packed;
    if (!m_spill.Read(r.offset, r.size, packed))
        return false;
    columns = UnpackRow(packed);
    return true;
}

// Folders read by Load start with rowsLoaded false. Their rows are read from the file once, on
// demand, and spilled like the rows of new messages.
bool FolderSet::LoadRows(Folder& f)
{
    if (f.rowsLoaded)
        return true;
    // The contents table node shares the folder's NID index under the contents-table type.
    const NbtEntry* e = m_db.FindNode(MakeNid(kNidTypeContentsTable, NidIndex(f.nid)));
    if (!e)
        return Fail("a folder's contents table is missing");
    std::vector<SubnodeEntry> subs;
    TcInfo info;
    std::vector<Folder::RowRef> rows;
    TableCost cost;
    std::string why;
    // Each row the table reader yields is packed into the spill and its cost summed, so
    // contentsCost holds the totals that Refusal and RewriteBytes check.
    if (!m_db.ReadSubnodes(e->bidSub, subs) ||
        !ReadTc(m_db, e->bidData, subs, info,
                [&](std::uint32_t rowId, std::vector<Property>& row) {
                    rows.push_back(KeepPackedRow(rowId, PackRow(row)));
                    const TableCost c = RowCost(row);
                    cost.heapBytes += c.heapBytes;
                    cost.subnodes += c.subnodes;
                },
                why))
        return Fail("a folder's contents table is unreadable: " + why);
    // The rows are assigned only after the whole table was read, so a failed read leaves f.rows
    // and contentsCost as they were.
    f.rows = std::move(rows);
    // The resume point described the old row set, so the next write has to start from the first
    // row.
    f.contentsResume.Reset();
    f.contentsCost = cost;
    f.rowsLoaded = true;
    return true;
}

// The second test adds the message's cost to the folder's running totals. For example, 900
// existing subnodes plus 200 exceeds a limit of 1000 and refuses the message.
const char* FolderSet::Refusal(const Folder& f, const LaidOutMessage& l, const StoreLimits& limits)
{
    if (l.tableFailed)
        return "the message has more recipients or attachments than one message of a PST file can hold";
    if (f.contentsCost.heapBytes + l.cost.heapBytes > limits.contentsHeapBytes ||
        f.contentsCost.subnodes + l.cost.subnodes > limits.contentsSubnodes)
        return "the folder holds as many messages as one folder of a PST file can; add the rest to another folder";
    return nullptr;
}

// The message's blocks are already in the file. Admitting it only assigns a new NID, adds a node
// entry under the folder and appends a contents row.
NodeId FolderSet::Admit(Folder& f, const LaidOutMessage& l)
{
    const NodeId nid = m_db.NewNid(kNidTypeNormalMessage);
    m_db.SetNode({nid, l.written.bidData, l.written.bidSub, f.nid});
    // l.row is already packed, so it goes to the spill as is. Being appended at the end, it is a
    // row that contentsResume lets the next write add without rereading the earlier ones.
    f.rows.push_back(KeepPackedRow(nid, l.row));
    f.contentsCost.heapBytes += l.cost.heapBytes;
    f.contentsCost.subnodes += l.cost.subnodes;
    ++f.count;
    if (!(l.flags & tag::kMessageFlagRead))
        ++f.unread;
    f.contentsDirty = true;
    Touch(f);
    return nid;
}

// A message not found among the rows is still removed from the node database and the folder still
// marked dirty. Only the counts and cost stay unchanged.
bool FolderSet::RemoveMessage(Folder& f, NodeId message)
{
    auto it = std::find_if(f.rows.begin(), f.rows.end(), [&](const auto& r) { return r.nid == message; });
    if (it != f.rows.end()) {
        std::vector<Property> props;
        // The row's cost is recomputed from its stored columns, because RowRef keeps only the
        // packed size.
        if (!RowColumns(*it, props))
            return Fail("the folder's contents table cannot be read back");
        const TableCost cost = RowCost(props);
        // Subtracting at most the current totals keeps the unsigned sums from wrapping below zero.
        f.contentsCost.heapBytes -= std::min(cost.heapBytes, f.contentsCost.heapBytes);
        f.contentsCost.subnodes -= std::min(cost.subnodes, f.contentsCost.subnodes);
        if (!(IntOf(FindProp(props, tag::kMessageFlags)) & tag::kMessageFlagRead) && f.unread > 0)
            --f.unread;
        f.rows.erase(it);
        // Erasing a row shifts the rows after it, so the next write must start over instead of
        // resuming.
        f.contentsResume.Reset();
        if (f.count > 0)
            --f.count;
    }
    m_db.RemoveNode(message);
    f.contentsDirty = true;
    Touch(f);
    return true;
}

void FolderSet::Purge(Folder& f)
{
    // Only the messages listed in f.rows are removed from the node database.
    for (const auto& r : f.rows) m_db.RemoveNode(r.nid);
    f.rows.clear();
    f.contentsResume.Reset();
    f.contentsCost = {};
    f.rows.shrink_to_fit();
    f.count = f.unread = 0;
    f.contentsDirty = true;
    Touch(f);
}

// The same list serves as the folder's property context and as its row in the parent's hierarchy
// table. The subfolder flag is 1 when the folder has any child.
std::vector<Property> FolderSet::RowProps(const Folder& f)
{
    std::vector<Property> p;
    p.push_back({tag::kDisplayName, PropType::Unicode, f.name, nullptr});
    p.push_back({tag::kContentCount, PropType::Int32, std::int64_t{f.count}, nullptr});
    p.push_back({tag::kContentUnread, PropType::Int32, std::int64_t{f.unread}, nullptr});
    p.push_back({tag::kSubfolders, PropType::Boolean, std::int64_t{f.children.empty() ? 0 : 1}, nullptr});
    if (!f.containerClass.empty())
        p.push_back({tag::kContainerClass, PropType::Unicode, f.containerClass, nullptr});
    return p;
}

// Each dirty part is written as a new node and swapped in through ReplaceNode. The four flags are
// cleared only after every part succeeded, so a failing call leaves all of them set for the next
// attempt.
bool FolderSet::Write(Folder& f)
{
    const std::uint32_t index = NidIndex(f.nid);
    bool failed = false;  // an empty or small table always fits; only the contents table is checked
    if (f.pcDirty) {
        std::uint64_t sub = 0;
        const std::uint64_t bid = WritePcNode(RowProps(f), m_db, sub);
        m_db.ReplaceNode(f.nid, bid, sub, f.parent);
    }
    if (f.hierDirty) {
        std::uint64_t sub = 0;
        // Builds one row per child from the child's current RowProps. The callback returns the
        // child's NID as the row id.
        const std::uint64_t bid = WriteTcNode(HierarchyColumns(), f.children.size(),
                                              [&](std::size_t i, std::vector<Property>& row) {
                                                  row = RowProps(m_folders.at(f.children[i]));
                                                  return f.children[i];
                                              },
                                              m_db, failed, sub);
        m_db.ReplaceNode(MakeNid(kNidTypeHierarchyTable, index), bid, sub, 0);
    }
    if (f.contentsDirty) {
        std::uint64_t sub = 0;
        bool rowsRead = true;
        // contentsResume lets WriteTcNode continue after the rows written last time. The callback
        // cannot report failure itself, so spill read errors are collected in rowsRead and checked
        // afterwards.
        const std::uint64_t bid = WriteTcNode(ContentsColumns(), f.rows.size(),
                                              [&](std::size_t i, std::vector<Property>& row) {
                                                  if (!RowColumns(f.rows[i], row))
                                                      rowsRead = false;
                                                  return f.rows[i].nid;
                                              },
                                              m_db, failed, sub, &f.contentsResume);
        // After a read failure the resume point may be partly built, so it is reset and the next
        // attempt writes every row.
        if (!rowsRead) {
            f.contentsResume.Reset();
            return Fail("the temporary copy of a folder's contents table cannot be read back");
        }
        // A zero block id means WriteTcNode could not fit the rows.
        if (!bid)
            return Fail("a folder's contents table is too big for a PST file");
        m_db.ReplaceNode(MakeNid(kNidTypeContentsTable, index), bid, sub, 0);
        // The rows stay at hand (a few bytes each, their columns in the spill): a folder being filled is written
        // at every checkpoint, and reading its whole table back each time would cost more than the table. Only
        // the rows added since the last writing are read from the spill (see contentsResume).
    }
    // Only folders made by Add lack this table. It is written with no rows, and the callback is
    // never asked for one.
    if (f.assocMissing) {
        std::uint64_t sub = 0;
        const std::uint64_t bid = WriteTcNode(AssocColumns(), 0,
                                              [](std::size_t, std::vector<Property>&) { return 0u; }, m_db,
                                              failed, sub);
        m_db.ReplaceNode(MakeNid(kNidTypeAssocContentsTable, index), bid, sub, 0);
    }
    f.pcDirty = f.hierDirty = f.contentsDirty = f.assocMissing = false;
    return true;
}

// For example, a clean folder that is being added to, with 2 children, 10 messages, 4000 heap
// bytes and 1 subnode, gives 24576 + 2048 + 4000 + 1760 + 64 = 32448 bytes. The extra row in
// `count + 1` is for the message about to be added.
std::uint64_t FolderSet::RewriteBytes(NodeId adding) const
{
    // A contents row takes its heap values (as TableCost counts them) and its place in the row matrix; a
    // hierarchy row a little more than the folder's own values. Every table also has its heap and block trees.
    constexpr std::uint64_t kRowBytes = 160, kHierarchyRowBytes = 1024, kTableBytes = 8192;
    std::uint64_t bytes = 0;
    for (const auto& [nid, f] : m_folders) {
        if (nid != adding && !f.pcDirty && !f.hierDirty && !f.contentsDirty && !f.assocMissing)
            continue;
        bytes += 3 * kTableBytes + f.children.size() * kHierarchyRowBytes;
        bytes += f.contentsCost.heapBytes + (std::uint64_t{f.count} + 1) * kRowBytes + f.contentsCost.subnodes * 64u;
    }
    return bytes;
}

// Write itself skips the clean parts, so every folder is visited. The first failure stops the
// loop, and m_modified stays set.
bool FolderSet::WriteAll()
{
    for (auto& [nid, f] : m_folders)
        if (!Write(f))
            return false;
    m_modified = false;
    return true;
}

// Runs in two passes. The first reads each folder's property context and checks that its three
// tables exist. The second links children to parents only after every folder is in the map.
bool FolderSet::Load()
{
    for (const NbtEntry& e : m_db.NodesOfType(kNidTypeNormalFolder)) {
        const NodeId nid = e.nid;
        std::vector<SubnodeEntry> subs;
        std::vector<Property> props;
        std::string why;
        if (!m_db.ReadSubnodes(e.bidSub, subs) || !ReadPc(m_db, e.bidData, subs, props, why))
            return Fail("a folder is unreadable: " + why);
        for (std::uint32_t t : {kNidTypeHierarchyTable, kNidTypeContentsTable, kNidTypeAssocContentsTable})
            if (!m_db.FindNode(MakeNid(t, NidIndex(nid))))
                return Fail("a folder's tables are missing");
        Folder f;
        f.nid = nid;
        f.parent = e.nidParent;
        f.name = StringOf(FindProp(props, tag::kDisplayName));
        f.containerClass = StringOf(FindProp(props, tag::kContainerClass));
        f.count = static_cast<std::uint32_t>(IntOf(FindProp(props, tag::kContentCount)));
        f.unread = static_cast<std::uint32_t>(IntOf(FindProp(props, tag::kContentUnread)));
        m_folders[nid] = std::move(f);
    }
    if (!Find(kNidRootFolder))
        return Fail("the root folder is missing");
    for (auto& [nid, f] : m_folders) {
        // The root is linked below nothing, which also keeps it out of its own children list.
        if (nid == kNidRootFolder)
            continue;
        Folder* p = Find(f.parent);
        if (!p)
            return Fail("a folder has no parent folder");
        p->children.push_back(nid);
    }
    return true;
}

}  // namespace vt::pst
