// The program's settings: named values in sections, kept in a file under the user's configuration folder.
#pragma once

#include <memory>
#include <mutex>
#include <string>

class wxFileConfig;

namespace vt {

/// The program's settings file: the application name of its settings store (product, platform and version).
inline constexpr wchar_t kSettingsAppName[] = L"VelmoraTidewell-x64-2.0";

/// Any thread: every call holds the store's lock, and Locked holds it over several calls. Values are written
/// through to the file at once. A store keeps its own copy of the file and writes all of it back, so two stores
/// over one file lose each other's writes: the program reaches its settings only through Shared, which gives
/// every caller of a process the one store of that file.
class CSettingsStore {
public:
    /// The store of `appName` in the user's configuration folder, or in the file `filePath` when given. Reads
    /// the file as it is now (tests: a second process's view of the file).
    explicit CSettingsStore(const std::wstring& appName, const std::wstring& filePath = L"");
    ~CSettingsStore();
    CSettingsStore(const CSettingsStore&) = delete;
    CSettingsStore& operator=(const CSettingsStore&) = delete;

    /// Any thread. The store of this process over the file that the constructor's arguments name: the one still
    /// held by any caller, else a new one.
    static std::shared_ptr<CSettingsStore> Shared(const std::wstring& appName, const std::wstring& filePath = L"");
    /// The file a store of these arguments keeps its values in.
    static std::wstring FilePathFor(const std::wstring& appName, const std::wstring& filePath = L"");

    int GetInt(const std::wstring& section, const std::wstring& key, int defaultValue) const;
    bool SetInt(const std::wstring& section, const std::wstring& key, int value);
    std::wstring GetString(const std::wstring& section, const std::wstring& key,
                           const std::wstring& defaultValue) const;
    bool SetString(const std::wstring& section, const std::wstring& key, const std::wstring& value);
    bool HasValue(const std::wstring& section, const std::wstring& key) const;
    const std::wstring& GetFilePath() const { return m_filePath; }

    /// Runs `fn` while holding the store's lock: a read followed by writes (a count and its items) is not
    /// interleaved with another thread's. `fn` may call the store.
    template <class F>
    auto Locked(F&& fn) const
    {
        std::lock_guard guard(m_lock);
        return fn();
    }

private:
    std::wstring m_filePath;
    std::unique_ptr<wxFileConfig> m_config;
    mutable std::recursive_mutex m_lock;
};

}  // namespace vt
