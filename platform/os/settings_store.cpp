#include "settings_store.h"
#include "file_system.h"
#include "text_convert.h"

#include <wx/fileconf.h>
#include <wx/stdpaths.h>

namespace vt {
namespace {

wxString Wx(const std::wstring& s)
{
    return wxString(s.c_str());
}

wxString KeyPath(const std::wstring& section, const std::wstring& key)
{
    return section.empty() ? Wx(L"/" + key) : Wx(L"/" + section + L"/" + key);
}

}  // namespace

CSettingsStore::CSettingsStore(const std::wstring& appName, const std::wstring& filePath)
{
    if (!filePath.empty()) {
        m_filePath = filePath;
    } else {
        wxFileName local = wxFileConfig::GetLocalFile(Wx(appName), wxCONFIG_USE_SUBDIR);
        m_filePath = local.GetFullPath().ToStdWstring();
    }
    const std::wstring folder = FromFsPath(ToFsPath(m_filePath).parent_path());
    if (!folder.empty())
        CreateFolderTree(folder);
    m_config = std::make_unique<wxFileConfig>(Wx(appName), wxEmptyString, Wx(m_filePath), wxEmptyString,
                                              wxCONFIG_USE_LOCAL_FILE);
}

CSettingsStore::~CSettingsStore()
{
    if (m_config)
        m_config->Flush();
}

int CSettingsStore::GetInt(const std::wstring& section, const std::wstring& key, int defaultValue) const
{
    long value = defaultValue;
    m_config->Read(KeyPath(section, key), &value, static_cast<long>(defaultValue));
    return static_cast<int>(value);
}

bool CSettingsStore::SetInt(const std::wstring& section, const std::wstring& key, int value)
{
    return m_config->Write(KeyPath(section, key), static_cast<long>(value)) && m_config->Flush();
}

std::wstring CSettingsStore::GetString(const std::wstring& section, const std::wstring& key,
                                       const std::wstring& defaultValue) const
{
    wxString value;
    if (!m_config->Read(KeyPath(section, key), &value))
        return defaultValue;
    return value.ToStdWstring();
}

bool CSettingsStore::SetString(const std::wstring& section, const std::wstring& key, const std::wstring& value)
{
    return m_config->Write(KeyPath(section, key), Wx(value)) && m_config->Flush();
}

bool CSettingsStore::HasValue(const std::wstring& section, const std::wstring& key) const
{
    return m_config->HasEntry(KeyPath(section, key));
}

}  // namespace vt
