// The program's settings: named values in sections, kept in a file under the user's configuration folder.
#pragma once

#include <memory>
#include <string>

class wxFileConfig;

namespace vt {

/// The program's settings file: the application name of its settings store (product, platform and version).
inline constexpr wchar_t kSettingsAppName[] = L"VelmoraTidewell-x64-2.0";

/// UI thread only. Values are written through to the file at once.
class CSettingsStore {
public:
    /// The store of `appName` in the user's configuration folder, or in the file `filePath` when given.
    explicit CSettingsStore(const std::wstring& appName, const std::wstring& filePath = L"");
    ~CSettingsStore();

    int GetInt(const std::wstring& section, const std::wstring& key, int defaultValue) const;
    bool SetInt(const std::wstring& section, const std::wstring& key, int value);
    std::wstring GetString(const std::wstring& section, const std::wstring& key,
                           const std::wstring& defaultValue) const;
    bool SetString(const std::wstring& section, const std::wstring& key, const std::wstring& value);
    bool HasValue(const std::wstring& section, const std::wstring& key) const;
    const std::wstring& GetFilePath() const { return m_filePath; }

private:
    std::wstring m_filePath;
    std::unique_ptr<wxFileConfig> m_config;
};

}  // namespace vt
