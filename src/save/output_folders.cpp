/*
 * Computes and creates the folder that receives each mailbox's output in one save. MakeUniquePath
 * finds a free name by putting a counter in front of it. HierarchySegments splits a rooted mailbox
 * path into folder names. COutputFolders::Make combines the two: it creates each level with
 * EnsureFolder and records every folder it hands out in m_taken, so a later mailbox of the same
 * save gets a numbered folder instead of sharing one. Leftovers of a killed save are removed only
 * from a mirror folder that Make could ensure.
 */
#include "save/output_folders.h"

#include "os/export_file.h"
#include "os/file_system.h"
#include "os/single_instance.h"
#include "os/text_convert.h"

#include <cstring>

namespace vt {
namespace {

/// Creates `path` when it is missing; false (with the reason) when it is not a folder afterwards.
bool EnsureFolder(const std::wstring& path, std::string& reason)
{
    if (FolderExists(path))
        return true;
    std::string why;
    // A failed create still succeeds when the folder exists afterwards, so the caller sees only
    // whether the folder is usable.
    if (CreateFolder(path, &why) || FolderExists(path))
        return true;
    // A file at the path gets its own reason; otherwise the system's reason is used, or a generic
    // one when that is empty.
    if (FileExists(path))
        reason = "a file of that name is in the way";
    else
        reason = why.empty() ? "it cannot be created" : why;
    return false;
}

}  // namespace

std::wstring MakeUniquePath(const std::wstring& folder, const std::wstring& name)
{
    std::wstring candidate = folder + name;
    // The counter goes in front of the name: for folder "out\" and name "inbox" the tries are
    // "out\inbox", "out\0inbox", "out\1inbox" and so on.
    for (long long k = 0; FileExists(candidate); ++k)
        candidate = folder + std::to_wstring(k) + name;
    return candidate;
}

std::vector<std::wstring> HierarchySegments(const std::wstring& mailboxPath)
{
    std::size_t start = 0;
#ifdef _WIN32
    // A path with ":\" starts after its first ":\", and one starting with two separators starts
    // after them; any other path has no root and gives no segments.
    const std::size_t drive = mailboxPath.find(L":\\");
    if (drive != std::wstring::npos)
        start = drive + 2;
    else if (mailboxPath.size() > 2 && IsPathSeparator(mailboxPath[0]) && IsPathSeparator(mailboxPath[1]))
        start = 2;
    else
        return {};
#else
    // Only a path that begins with a separator is rooted; the whole leading run of separators is
    // skipped.
    if (mailboxPath.empty() || !IsPathSeparator(mailboxPath[0]))
        return {};
    while (start < mailboxPath.size() && IsPathSeparator(mailboxPath[start])) ++start;
#endif
    std::vector<std::wstring> segments;
    std::wstring segment;
    // The loop runs one past the end so the last segment is flushed; doubled separators give empty
    // segments, which are dropped: "/home//ann/x" gives {"home", "ann", "x"}.
    for (std::size_t i = start; i <= mailboxPath.size(); ++i) {
        if (i == mailboxPath.size() || IsPathSeparator(mailboxPath[i])) {
            if (segment == L"." || segment == L"..")
                return {};
            if (!segment.empty())
                segments.push_back(std::move(segment));
            segment.clear();
        } else {
            segment += mailboxPath[i];
        }
    }
    return segments;
}

COutputFolders::COutputFolders(std::wstring destination, bool hierarchy)
    : m_destination(WithTrailingSeparator(destination)), m_hierarchy(hierarchy)
{
}

void RemoveKilledSaveLeftovers(const std::wstring& folder)
{
    if (CSingleInstanceMutex::HeldInThisProcess())
        ExportFile::RemoveLeftovers(folder);
}

OutputFolder COutputFolders::Make(const std::wstring& mailboxPath)
{
    OutputFolder out;
    std::wstring parent = m_destination;  // where a counter-made folder goes
    const std::wstring name = FileNameOf(mailboxPath);
    if (m_hierarchy) {
        const std::vector<std::wstring> segments = HierarchySegments(mailboxPath);
        // At least one directory and a file name are needed; a path with a single segment, or
        // none, gets a counter-made folder in the destination.
        if (segments.size() > 1) {
            std::wstring folder = m_destination;
            for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
                folder += segments[i];
                // When a level cannot be made, its path and reason are returned with `made` false,
                // and no deeper level is tried.
                if (!EnsureFolder(folder, out.reason)) {
                    out.path = WithTrailingSeparator(folder);
                    return out;
                }
                folder += kPathSeparator;
            }
            // A numbered fallback lands beside the mirror, in its parent folder.
            parent = folder;
            const std::wstring mirror = WithTrailingSeparator(folder + segments.back());
            // On Windows "C:\Mail\a.mbox" and "D:\Mail\a.mbox" both map to "Mail\a.mbox\"; the
            // second gets "Mail\0a.mbox\" from MakeUniquePath, because the first's folder now
            // exists.
            if (!m_taken.contains(mirror)) {
                out.path = mirror;
                out.made = EnsureFolder(folder + segments.back(), out.reason);
                // Recorded even when the create failed, so no later mailbox is handed the same
                // place.
                m_taken.insert(mirror);
                if (out.made)
                    RemoveKilledSaveLeftovers(out.path);  // the mirror of an earlier save
                return out;
            }
            // An earlier mailbox of this save took the mirror (paths that differ only in their root):
            // a numbered folder beside it.
        }
    }
    // An empty file name falls back to "mailbox".
    const std::wstring unique = MakeUniquePath(parent, name.empty() ? std::wstring(L"mailbox") : name);
    out.path = WithTrailingSeparator(unique);
    out.made = EnsureFolder(unique, out.reason);
    m_taken.insert(out.path);
    return out;
}

}  // namespace vt
