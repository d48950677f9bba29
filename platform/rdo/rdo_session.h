// A mail-store session: the PST stores it opens, folder lookup by path, the standard folders and the profile.
#pragma once

#include "rdo/rdo_folder.h"
#include "rdo/rdo_profile.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vt {
class CSettingsStore;
}

namespace vt::rdo {

namespace detail {
struct Core;
struct StoreState;
}

/// Dispatch identifiers of the automation interface these objects stand in for (documentation only).
namespace dispid {
constexpr long kGetInstalledOutlookVersion = 0x6002001D;
constexpr long kGetProfileCollection = 0x60020018;
constexpr long kOpenProfileSession = 4;
constexpr long kCloseSession = 18;
constexpr long kGetIsSessionOpen = 2;
constexpr long kGetStoreCollection = 6;
constexpr long kOpenPstFile = 0x6002001F;
constexpr long kFolderAtPath = 0x60020016;
constexpr long kStandardFolder = 7;
constexpr long kGetStandardProfileName = 0x60020004;
constexpr long kAddPstFileToProfile = 5;
constexpr long kGetTopFolder = 104;
constexpr long kGetPathText = 0x60040001;
constexpr long kGetSubfolders = 18;
constexpr long kGetItemCollection = 17;
constexpr long kPurgeFolder = 0x60040009;
constexpr long kGetEntry = 0;
constexpr long kCreateSubfolder = 4;
constexpr long kCreateItem = 4;
constexpr long kImportFromFile = 71;
constexpr long kSetAfterImportFlag1 = 0x60030093;
constexpr long kSetAfterImportFlag2 = 56;
constexpr long kCommitItem = 6;
constexpr long kExportToFile = 72;
constexpr long kGetAttachmentCollection = 73;
constexpr long kDiscardItem = 55;
constexpr long kGetEntryCount = 80;
constexpr long kGetAttachmentFileName = 104;
constexpr long kWriteToFile = 11;
}  // namespace dispid

/// `StandardFolder` kinds.
constexpr int kFolderDeletedItems = 3;
constexpr int kFolderInbox = 6;

/// The version text `GetInstalledOutlookVersion` answers: that of this store layer.
inline constexpr wchar_t kStoreLayerVersion[] = L"2.0";

/// One session. Every operation follows one rule: a call that fails is made once more; when that fails too it
/// yields a null object, empty text or 0, and a call on a null object does nothing. Any thread, one thread at a
/// time; the objects it hands out belong to it and share its rule.
class RDOSession {
public:
    /// Profile values in `settings` (borrowed; it must outlive the session).
    explicit RDOSession(CSettingsStore* settings);
    /// Profile values in the settings file `settingsFilePath` (empty: the program's own settings).
    explicit RDOSession(const std::wstring& settingsFilePath = L"");
    /// Closes what the session opened.
    ~RDOSession();
    RDOSession(const RDOSession&) = delete;
    RDOSession& operator=(const RDOSession&) = delete;

    std::wstring GetInstalledOutlookVersion() const;
    ProfileCollection GetProfileCollection() const;
    /// Logs on to the profile (empty: the default profile). 0 for a profile the settings do not know.
    int OpenProfileSession(const std::wstring& profileName);
    /// Closes every store the session opened (each file is left consistent) and logs off.
    int CloseSession();
    /// 1 while logged on or while a store is open.
    int GetIsSessionOpen() const;
    /// The stores of the profile logged on to; null when not logged on.
    StoreCollection GetStoreCollection() const;
    /// The PST store at `path`, created (with `displayName`) when no file is there. A file this program did not
    /// write is refused and left untouched. Opening a path the session has open gives that store again.
    PstStoreObject OpenPstFile(const std::wstring& path, int type = 1,
                               const std::wstring& displayName = L"Personal Folders");
    /// The folder a `GetPathText` names, possibly extended by "\" (or the platform separator) and sub-folder
    /// names; when several open stores share a display name, the one opened last. Null when absent.
    FolderObject FolderAtPath(const std::wstring& path) const;
    /// kFolderInbox or kFolderDeletedItems of the store opened last; null for other kinds.
    FolderObject StandardFolder(int kind) const;

    /// The reason of the last failed attempt, for the log.
    std::string GetLastErrorText() const;
    /// The limits (checkpoint interval and the like) of the stores this session opens from now on.
    void SetStoreLimits(const pst::StoreLimits& limits) { m_limits = limits; }
    const pst::StoreLimits& GetStoreLimits() const { return m_limits; }
    /// Diagnostics and tests: called before every attempt of an operation with its name ("OpenPstFile",
    /// "CommitItem", ...); returning true makes that attempt fail.
    void SetFailureHook(std::function<bool(std::string_view)> hook);

private:
    std::shared_ptr<detail::StoreState> LastOpenStore() const;

    std::shared_ptr<detail::Core> m_core;
    std::vector<std::shared_ptr<detail::StoreState>> m_stores;
    pst::StoreLimits m_limits;
    bool m_loggedOn = false;
    std::wstring m_profile;
};

/// Any thread. `what` with the session's last error text in brackets after it, when there is a session and it
/// has one: the reason a log line gives for a failed store operation.
std::string ReasonOf(const RDOSession* session, const char* what);

}  // namespace vt::rdo
