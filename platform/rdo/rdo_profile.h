// The mail profile kept in the program's settings: its name and the PST files attached to it.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vt {
class CSettingsStore;
}

namespace vt::rdo {

namespace detail {
struct Core;
}

/// The profile name used while the settings name none.
inline constexpr wchar_t kDefaultProfileName[] = L"Outlook";

/// A PST file attached to a profile.
struct ProfileStore {
    std::wstring path;
    std::wstring displayName;
};

/// Reads and writes the profile values: section "Profiles" holds "Default" (the default profile's name); section
/// "Profile:<name>" holds "StoreCount" and, from 1, "Store<n>Path" and "Store<n>Name". UI thread, or any
/// thread when the settings are given as a file path (then each call reads the file afresh).
class CProfileSettings {
public:
    /// Borrows `settings`, which must outlive this object.
    explicit CProfileSettings(CSettingsStore* settings);
    /// The settings in `filePath` (empty: the program's own settings file).
    explicit CProfileSettings(std::wstring filePath);

    std::wstring GetDefaultProfileName() const;
    bool SetDefaultProfileName(const std::wstring& name);
    bool ProfileExists(const std::wstring& name) const;
    std::vector<ProfileStore> GetStores(const std::wstring& profile) const;
    /// Adds the PST file to the profile; a path already attached keeps its one entry (its name is updated).
    bool AddStore(const std::wstring& profile, const std::wstring& path, const std::wstring& displayName);

private:
    template <class F>
    auto WithStore(F&& f) const;
    CSettingsStore* m_settings = nullptr;
    std::wstring m_filePath;
};

/// The profiles known to the settings.
class ProfileCollection {
public:
    ProfileCollection() = default;
    explicit ProfileCollection(std::shared_ptr<detail::Core> core) : m_core(std::move(core)) {}
    bool IsNull() const { return !m_core; }
    /// The default profile's name.
    std::wstring GetStandardProfileName() const;

private:
    std::shared_ptr<detail::Core> m_core;
};

/// The stores of the profile a session has logged on to.
class StoreCollection {
public:
    StoreCollection() = default;
    StoreCollection(std::shared_ptr<detail::Core> core, std::wstring profile)
        : m_core(std::move(core)), m_profile(std::move(profile)) {}
    bool IsNull() const { return !m_core; }

    /// The PST file joins the profile (`type` is accepted as given; `displayName` is recorded with it).
    int AddPstFileToProfile(const std::wstring& path, int type, const std::wstring& displayName);
    /// The PST files the profile holds.
    std::vector<ProfileStore> GetProfileStores() const;

private:
    std::shared_ptr<detail::Core> m_core;
    std::wstring m_profile;
};

}  // namespace vt::rdo
