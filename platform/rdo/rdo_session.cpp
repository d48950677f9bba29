/*
 * Runs one mail-store session: it logs on to a profile from the settings, opens or creates PST
 * files, and finds folders by path or kind. The session owns a Core that it shares with every
 * collection, store and folder object it hands out. It keeps each opened store in m_stores in
 * opening order, and lookups that need the last store walk that list backwards, skipping stores
 * whose file is closed. Each operation runs its work through Retry, which records failures in the
 * Core's last error for GetLastErrorText and ReasonOf. Logging on and opening stores are
 * independent: a store can be opened with no profile, and CloseSession ends both.
 */
#include "rdo/rdo_session.h"

#include "os/file_system.h"
#include "os/text_convert.h"
#include "rdo/rdo_state.h"

#include <filesystem>
#include <system_error>

namespace vt::rdo {

using detail::Retry;

namespace {

bool IsPathSeparator(char16_t c)
{
    // Backslash separates on every platform, in addition to kPathSeparator.
    return c == u'\\' || c == static_cast<char16_t>(kPathSeparator);
}

std::wstring NormalPath(const std::wstring& path)
{
    std::error_code ec;
    // An absolute, lexically normal path gives one lookup key for different spellings of the same
    // file, such as "a/./b.pst" and "a/x/../b.pst". When making it absolute fails, the path is
    // normalised as given.
    std::filesystem::path p = std::filesystem::absolute(ToFsPath(path), ec);
    if (ec)
        p = ToFsPath(path);
    return FromFsPath(p.lexically_normal());
}

/// Whether `text` continues with `name` followed by its end or a separator (letter case ignored for A to Z).
bool MatchesAt(const std::u16string& text, std::size_t pos, const std::u16string& name)
{
    // The bounds check comes first, so substr never reads past the end of text.
    if (name.empty() || pos + name.size() > text.size())
        return false;
    if (!detail::SameFolderName(text.substr(pos, name.size()), name))
        return false;
    const std::size_t end = pos + name.size();
    // Requiring the text's end or a separator after the match keeps "Inbox" from matching the
    // start of "Inboxes".
    return end == text.size() || IsPathSeparator(text[end]);
}

}  // namespace

RDOSession::RDOSession(CSettingsStore* settings) : m_core(std::make_shared<detail::Core>())
{
    m_core->settings = settings;
}

RDOSession::RDOSession(const std::wstring& settingsFilePath) : m_core(std::make_shared<detail::Core>())
{
    m_core->settingsFilePath = settingsFilePath;
}

RDOSession::~RDOSession()
{
    // Store objects handed out keep their StoreState alive; closing here leaves their file null
    // rather than open.
    CloseSession();
}

std::wstring RDOSession::GetInstalledOutlookVersion() const
{
    return kStoreLayerVersion;
}

ProfileCollection RDOSession::GetProfileCollection() const
{
    return ProfileCollection(m_core);
}

int RDOSession::OpenProfileSession(const std::wstring& profileName)
{
    // Retry counts false as failure, so an unknown profile is looked up a second time before 0 is
    // returned.
    return Retry(m_core.get(), "OpenProfileSession", [&] {
        CProfileSettings settings = m_core->settings ? CProfileSettings(m_core->settings)
                                                     : CProfileSettings(m_core->settingsFilePath);
        // An empty name selects the settings' default profile, and ProfileExists always accepts
        // that name.
        const std::wstring name = profileName.empty() ? settings.GetDefaultProfileName() : profileName;
        if (!settings.ProfileExists(name)) {
            m_core->SetLastError("OpenProfileSession: no such profile");
            return false;
        }
        // State changes only once the profile is known to exist, so a failed logon leaves any
        // earlier logon as it was.
        m_profile = name;
        m_loggedOn = true;
        return true;
    }) ? 1 : 0;
}

int RDOSession::CloseSession()
{
    bool ok = true;
    for (const auto& store : m_stores) {
        // The exclusive lock waits until no item holds fileLock shared while preparing a commit,
        // so a file is never closed in the middle of one.
        std::unique_lock lock(store->fileLock);
        if (store->file) {
            // A failed close is recorded, but the loop goes on, so every store is closed and
            // released; the return value tells whether all of them closed cleanly.
            if (!store->file->Close()) {
                m_core->SetLastError("CloseSession: " + store->file->LastError());
                ok = false;
            }
            // Resetting file marks the store closed for every object that still shares this
            // StoreState.
            store->file.reset();
        }
    }
    m_stores.clear();
    m_loggedOn = false;
    m_profile.clear();
    return ok ? 1 : 0;
}

int RDOSession::GetIsSessionOpen() const
{
    // Also true with no logon, while a store opened by OpenPstFile is still open.
    return (m_loggedOn || LastOpenStore()) ? 1 : 0;
}

StoreCollection RDOSession::GetStoreCollection() const
{
    // A logon is needed because the collection is bound to the profile name that
    // OpenProfileSession stored.
    if (!m_loggedOn)
        return {};
    return StoreCollection(m_core, m_profile);
}

PstStoreObject RDOSession::OpenPstFile(const std::wstring& path, int /*type*/, const std::wstring& displayName)
{
    if (path.empty())
        return {};
    const std::wstring normal = NormalPath(path);
    // A path that resolves to an already open store returns that store, and type and displayName
    // are then not used.
    for (const auto& store : m_stores)
        if (store->file && store->path == normal)
            return PstStoreObject(store);

    auto opened = Retry(m_core.get(), "OpenPstFile", [&]() -> std::unique_ptr<pst::PstFile> {
        std::string error;
        std::unique_ptr<pst::PstFile> file;
        // An existing file is opened as it is, without displayName. Only a new file takes
        // displayName, or "Personal Folders" when it is empty.
        if (FileExists(normal)) {
            file = pst::PstFile::Open(normal, error, m_limits);
        } else {
            const std::wstring name = displayName.empty() ? std::wstring(L"Personal Folders") : displayName;
            file = pst::PstFile::Create(normal, ToUtf16(name), error, m_limits);
        }
        // A null file makes Retry try once more; the error text kept is that of the last attempt.
        if (!file)
            m_core->SetLastError("OpenPstFile: " + error);
        return file;
    });
    if (!opened)
        return {};
    // A store joins m_stores only after a successful open, so the list never holds a failed
    // attempt.
    auto store = std::make_shared<detail::StoreState>();
    store->core = m_core;
    store->path = normal;
    store->file = std::move(opened);
    m_stores.push_back(store);
    return PstStoreObject(store);
}

FolderObject RDOSession::FolderAtPath(const std::wstring& pathText) const
{
    const std::u16string path = ToUtf16(pathText);
    auto found = Retry(m_core.get(), "FolderAtPath", [&]() -> std::shared_ptr<detail::FolderRef> {
        std::size_t pos = 0;
        // Skips at most two leading separators, so both "\Store\Inbox" and "\\Store\Inbox" start
        // at the store name.
        while (pos < path.size() && IsPathSeparator(path[pos]) && pos < 2)
            ++pos;
        // The store: the one opened last among those whose display name starts the path.
        for (auto it = m_stores.rbegin(); it != m_stores.rend(); ++it) {
            const auto& store = *it;
            if (!store->file || !MatchesAt(path, pos, store->file->DisplayName()))
                continue;
            std::size_t at = pos + store->file->DisplayName().size();
            // The walk starts at Top of Personal Folders; a path that names only the store yields
            // that folder, with an empty names list.
            pst::NodeId nid = store->file->TopOfPersonalFolders();
            std::vector<std::u16string> names;
            bool ok = true;
            while (ok) {
                while (at < path.size() && IsPathSeparator(path[at]))
                    ++at;
                if (at >= path.size())
                    break;
                // The longest sub-folder name that matches here (a name may hold a separator itself).
                const pst::FolderInfo* best = nullptr;
                // `best` points into `children`, so it is used only within this pass of the loop.
                const std::vector<pst::FolderInfo> children = store->file->GetSubfolders(nid);
                // Among matching children, the longer name wins; on equal length, the one matching
                // the path's exact case wins. Example: at "A\B\C", children "A" and "A\B" both
                // match, and "A\B" (3 characters) is taken.
                for (const pst::FolderInfo& child : children)
                    if (MatchesAt(path, at, child.name) && (!best || child.name.size() > best->name.size() ||
                                                            (child.name.size() == best->name.size() &&
                                                             child.name == path.substr(at, child.name.size()))))
                        best = &child;
                if (!best) {
                    ok = false;
                    break;
                }
                names.push_back(best->name);
                nid = best->nid;
                at += best->name.size();
            }
            // When the walk fails in this store, earlier stores with the same display name are
            // tried before giving up.
            if (ok)
                return detail::MakeFolderRef(store, nid, std::move(names));
        }
        m_core->SetLastError("FolderAtPath: no such folder");
        return nullptr;
    });
    return FolderObject(std::move(found));
}

FolderObject RDOSession::StandardFolder(int kind) const
{
    // Other kinds return null at once, with no Retry and no last-error entry.
    if (kind != kFolderInbox && kind != kFolderDeletedItems)
        return {};
    auto found = Retry(m_core.get(), "StandardFolder", [&]() -> std::shared_ptr<detail::FolderRef> {
        const auto store = LastOpenStore();
        if (!store) {
            m_core->SetLastError("StandardFolder: no store is open");
            return nullptr;
        }
        // store->file is non-null here because LastOpenStore returns only stores whose file is
        // open.
        const pst::NodeId nid = kind == kFolderInbox ? store->file->Inbox() : store->file->DeletedItems();
        pst::FolderInfo info;
        // A zero node id and a failed lookup are both treated as failure, and the reason comes
        // from the file's own last error.
        if (!nid || !store->file->GetFolderInfo(nid, info)) {
            m_core->SetLastError("StandardFolder: " + store->file->LastError());
            return nullptr;
        }
        // The folder carries only its own name, not the chain of names above it.
        return detail::MakeFolderRef(store, nid, {info.name});
    });
    return FolderObject(std::move(found));
}

std::string RDOSession::GetLastErrorText() const
{
    return m_core->LastError();
}

void RDOSession::SetFailureHook(std::function<bool(std::string_view)> hook)
{
    m_core->failureHook = std::move(hook);
}

std::shared_ptr<detail::StoreState> RDOSession::LastOpenStore() const
{
    // Walks backwards, so the result is the most recently opened store that is still open.
    for (auto it = m_stores.rbegin(); it != m_stores.rend(); ++it)
        if ((*it)->file)
            return *it;
    return nullptr;
}

std::string ReasonOf(const RDOSession* session, const char* what)
{
    // Example: `what` "Commit" with last error "CommitItem: refused" gives "Commit (CommitItem:
    // refused)"; with no session or an empty error text the result is just "Commit".
    std::string reason = what;
    if (session) {
        const std::string detail = session->GetLastErrorText();
        if (!detail.empty())
            reason += " (" + detail + ")";
    }
    return reason;
}

}  // namespace vt::rdo
