/*
 * Keeps named values in a wxFileConfig file, stored under keys of the form /section/key. Every
 * setter writes through to the file by flushing at once. Shared hands out one store per normalised
 * absolute file path, kept in a registry of weak pointers, so callers naming the same file share
 * it and the store ends with its last holder. m_lock serialises each access to m_config.
 */
#include "settings_store.h"
#include "file_system.h"
#include "text_convert.h"

#include <wx/fileconf.h>
#include <wx/stdpaths.h>

#include <filesystem>
#include <map>
#include <system_error>

namespace vt {
namespace {

wxString Wx(const std::wstring& s)
{
    return wxString(s.c_str());
}

wxString KeyPath(const std::wstring& section, const std::wstring& key)
{
    // For example, ("", "Width") gives "/Width" and ("Window", "Width") gives "/Window/Width".
    return section.empty() ? Wx(L"/" + key) : Wx(L"/" + section + L"/" + key);
}

}  // namespace

std::wstring CSettingsStore::FilePathFor(const std::wstring& appName, const std::wstring& filePath)
{
    if (!filePath.empty())
        return filePath;
    // With no file given, wxWidgets picks the user's local configuration file for appName, inside
    // a subfolder of its own.
    wxFileName local = wxFileConfig::GetLocalFile(Wx(appName), wxCONFIG_USE_SUBDIR);
    return local.GetFullPath().ToStdWstring();
}

std::shared_ptr<CSettingsStore> CSettingsStore::Shared(const std::wstring& appName, const std::wstring& filePath)
{
    static std::mutex registryLock;
    static std::map<std::wstring, std::weak_ptr<CSettingsStore>> stores;  // by the file's full path
    const std::wstring path = FilePathFor(appName, filePath);
    std::error_code ec;
    // If the absolute path cannot be formed, the path as given is used instead.
    std::filesystem::path full = std::filesystem::absolute(ToFsPath(path), ec);
    if (ec)
        full = ToFsPath(path);
    // The normalised form makes spellings such as "a/./b.ini" and "a/b.ini" one registry key.
    const std::wstring key = FromFsPath(full.lexically_normal());
    std::lock_guard guard(registryLock);
    // operator[] inserts an empty entry for a new path, and lock() returns null both for that
    // entry and for a store that has already ended.
    std::shared_ptr<CSettingsStore> store = stores[key].lock();
    if (!store) {
        // The store is made from the unresolved path, so GetFilePath returns what the first caller
        // passed.
        store = std::make_shared<CSettingsStore>(appName, path);
        stores[key] = store;
    }
    return store;
}

CSettingsStore::CSettingsStore(const std::wstring& appName, const std::wstring& filePath)
    : m_filePath(FilePathFor(appName, filePath))
{
    const std::wstring folder = FromFsPath(ToFsPath(m_filePath).parent_path());
    // Creates the file's folder first, so that a flush has somewhere to write the file.
    if (!folder.empty())
        CreateFolderTree(folder);
    m_config = std::make_unique<wxFileConfig>(Wx(appName), wxEmptyString, Wx(m_filePath), wxEmptyString,
                                              wxCONFIG_USE_LOCAL_FILE);
}

CSettingsStore::~CSettingsStore()
{
    std::lock_guard guard(m_lock);
    if (m_config)
        m_config->Flush();
}

int CSettingsStore::GetInt(const std::wstring& section, const std::wstring& key, int defaultValue) const
{
    std::lock_guard guard(m_lock);
    long value = defaultValue;
    // Read leaves the default when the key is missing; the value passes through long because that
    // is the type Read takes.
    m_config->Read(KeyPath(section, key), &value, static_cast<long>(defaultValue));
    return static_cast<int>(value);
}

bool CSettingsStore::SetInt(const std::wstring& section, const std::wstring& key, int value)
{
    std::lock_guard guard(m_lock);
    // Flush runs only after a successful Write, and the call returns false if either step fails.
    return m_config->Write(KeyPath(section, key), static_cast<long>(value)) && m_config->Flush();
}

std::wstring CSettingsStore::GetString(const std::wstring& section, const std::wstring& key,
                                       const std::wstring& defaultValue) const
{
    std::lock_guard guard(m_lock);
    wxString value;
    // Only a missing key gives the default; a stored empty string comes back empty.
    if (!m_config->Read(KeyPath(section, key), &value))
        return defaultValue;
    return value.ToStdWstring();
}

bool CSettingsStore::SetString(const std::wstring& section, const std::wstring& key, const std::wstring& value)
{
    std::lock_guard guard(m_lock);
    return m_config->Write(KeyPath(section, key), Wx(value)) && m_config->Flush();
}

bool CSettingsStore::HasValue(const std::wstring& section, const std::wstring& key) const
{
    std::lock_guard guard(m_lock);
    return m_config->HasEntry(KeyPath(section, key));
}

}  // namespace vt
