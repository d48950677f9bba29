/*
 * Keeps a mail profile's default name and its attached PST files as plain values in a settings
 * store, and serves the profile and store collections from them. Every CProfileSettings call goes
 * through WithStore, which uses the borrowed store when one was given and otherwise the
 * process-wide store for the file, running the whole step under that store's lock. The collection
 * methods build a fresh CProfileSettings from the session core's settings or file path on each
 * call. GetStandardProfileName and AddPstFileToProfile wrap that work in Retry, so a false or
 * empty answer is tried once more.
 */
#include "rdo/rdo_profile.h"

#include "os/settings_store.h"
#include "rdo/rdo_state.h"

namespace vt::rdo {
namespace {

const std::wstring kProfilesSection = L"Profiles";

// Maps a profile name to its section, with both slash kinds turned into '_': "Work/Home" is read
// from section "Profile:Work_Home".
std::wstring ProfileSection(const std::wstring& profile)
{
    std::wstring section = L"Profile:" + profile;
    for (wchar_t& c : section)
        if (c == L'/' || c == L'\\')
            c = L'_';
    return section;
}

}  // namespace

CProfileSettings::CProfileSettings(CSettingsStore* settings) : m_settings(settings) {}

CProfileSettings::CProfileSettings(std::wstring filePath) : m_filePath(std::move(filePath)) {}

template <class F>
auto CProfileSettings::WithStore(F&& f) const
{
    // One store per file in the process, held locked over the whole step: the window's own store and this one
    // never hold two copies of the file, and a count and its items are read and written together.
    std::shared_ptr<CSettingsStore> shared;
    // m_settings is null when the object was built from a file path; then `shared` keeps the
    // file's store alive until the lambda has returned.
    CSettingsStore* store = m_settings;
    if (!store) {
        shared = CSettingsStore::Shared(kSettingsAppName, m_filePath);
        store = shared.get();
    }
    return store->Locked([&] { return f(*store); });
}

std::wstring CProfileSettings::GetDefaultProfileName() const
{
    return WithStore([](CSettingsStore& s) {
        std::wstring name = s.GetString(kProfilesSection, L"Default", kDefaultProfileName);
        // A value that is present but empty also falls back to kDefaultProfileName, so the result
        // is never empty.
        return name.empty() ? std::wstring(kDefaultProfileName) : name;
    });
}

bool CProfileSettings::SetDefaultProfileName(const std::wstring& name)
{
    // An empty name is refused before anything is written.
    return WithStore([&](CSettingsStore& s) { return !name.empty() && s.SetString(kProfilesSection, L"Default", name); });
}

bool CProfileSettings::ProfileExists(const std::wstring& name) const
{
    if (name.empty())
        return false;
    // The default profile counts as existing even when its section has no StoreCount yet, that is,
    // before any store was added to it.
    if (name == GetDefaultProfileName())
        return true;
    return WithStore([&](CSettingsStore& s) { return s.HasValue(ProfileSection(name), L"StoreCount"); });
}

std::vector<ProfileStore> CProfileSettings::GetStores(const std::wstring& profile) const
{
    return WithStore([&](CSettingsStore& s) {
        std::vector<ProfileStore> stores;
        const std::wstring section = ProfileSection(profile);
        // Entries are numbered from 1 to StoreCount; a missing count gives 0 and an empty list.
        const int count = s.GetInt(section, L"StoreCount", 0);
        for (int i = 1; i <= count; ++i) {
            ProfileStore st;
            st.path = s.GetString(section, L"Store" + std::to_wstring(i) + L"Path", L"");
            st.displayName = s.GetString(section, L"Store" + std::to_wstring(i) + L"Name", L"");
            // An entry whose path is empty or missing is skipped, so the list can be shorter than
            // StoreCount.
            if (!st.path.empty())
                stores.push_back(std::move(st));
        }
        return stores;
    });
}

bool CProfileSettings::AddStore(const std::wstring& profile, const std::wstring& path, const std::wstring& displayName)
{
    if (profile.empty() || path.empty())
        return false;
    return WithStore([&](CSettingsStore& s) {
        const std::wstring section = ProfileSection(profile);
        const int count = s.GetInt(section, L"StoreCount", 0);
        // Paths are compared as stored text, exactly; a match only renames that entry and leaves
        // the count as it is.
        for (int i = 1; i <= count; ++i) {
            if (s.GetString(section, L"Store" + std::to_wstring(i) + L"Path", L"") == path)
                return s.SetString(section, L"Store" + std::to_wstring(i) + L"Name", displayName);
        }
        const int n = count + 1;
        // The && chain stops at the first failed write, and StoreCount is written last, so a
        // failed add leaves the count covering only the entries that existed before. Example: with
        // count 2 this writes Store3Path, then Store3Name, then StoreCount 3.
        return s.SetString(section, L"Store" + std::to_wstring(n) + L"Path", path) &&
               s.SetString(section, L"Store" + std::to_wstring(n) + L"Name", displayName) &&
               s.SetInt(section, L"StoreCount", n);
    });
}

std::wstring ProfileCollection::GetStandardProfileName() const
{
    if (!m_core)
        return {};
    // Retry treats an empty name as failure, but GetDefaultProfileName never returns empty, so a
    // second attempt happens only when the first throws or the failure hook refuses it.
    auto name = detail::Retry(m_core.get(), "GetStandardProfileName", [&] {
        CProfileSettings settings = m_core->settings ? CProfileSettings(m_core->settings)
                                                     : CProfileSettings(m_core->settingsFilePath);
        return settings.GetDefaultProfileName();
    });
    return name;
}

int StoreCollection::AddPstFileToProfile(const std::wstring& path, int /*type*/, const std::wstring& displayName)
{
    if (!m_core)
        return 0;
    // The retried step's true or false becomes 1 or 0; `type` plays no part.
    return detail::Retry(m_core.get(), "AddPstFileToProfile", [&] {
        CProfileSettings settings = m_core->settings ? CProfileSettings(m_core->settings)
                                                     : CProfileSettings(m_core->settingsFilePath);
        if (settings.AddStore(m_profile, path, displayName))
            return true;
        m_core->SetLastError("AddPstFileToProfile: the settings cannot be written");
        return false;
    }) ? 1 : 0;
}

std::vector<ProfileStore> StoreCollection::GetProfileStores() const
{
    if (!m_core)
        return {};
    // This call is not wrapped in Retry: an empty list comes back as it is, with no second attempt
    // and no call to the failure hook.
    CProfileSettings settings = m_core->settings ? CProfileSettings(m_core->settings)
                                                 : CProfileSettings(m_core->settingsFilePath);
    return settings.GetStores(m_profile);
}

}  // namespace vt::rdo
