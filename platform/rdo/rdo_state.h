// Inner state shared by the session objects, and the rule every operation follows: a failing attempt is made
// once more, then the call yields nothing.
#pragma once

#include "pst/pst_file.h"

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vt {
class CSettingsStore;
}

namespace vt::rdo::detail {

/// What all objects of one session share: the failure hook, the last error and the profile settings.
/// Mail items may import on several threads at once, so the last error has a lock of its own.
struct Core {
    std::function<bool(std::string_view)> failureHook;  ///< set before any work starts; read-only afterwards

    void SetLastError(std::string text)
    {
        std::lock_guard lock(errorLock);
        lastError = std::move(text);
    }
    std::string LastError() const
    {
        std::lock_guard lock(errorLock);
        return lastError;
    }

    CSettingsStore* settings = nullptr;   ///< borrowed, when the caller gave one
    std::wstring settingsFilePath;        ///< else this file (empty: the program's own settings)

private:
    mutable std::mutex errorLock;
    std::string lastError;
};

/// One store opened by a session; `file` is null once the session has closed it. Items prepare their commits
/// on other threads under a shared hold of `fileLock`; closing the file takes it whole.
struct StoreState {
    std::shared_ptr<Core> core;
    std::wstring path;
    std::shared_mutex fileLock;
    std::unique_ptr<pst::PstFile> file;
};

/// A folder of an open store, with its names below "Top of Personal Folders".
struct FolderRef {
    std::shared_ptr<StoreState> store;
    pst::NodeId nid = 0;
    std::vector<std::u16string> names;
};

/// A mail item: in memory until committed, then also in its folder (`message` != 0).
struct ItemState {
    std::shared_ptr<StoreState> store;
    pst::NodeId folder = 0;
    pst::NodeId message = 0;
    pst::MessageData data;
    pst::PreparedMessage prepared;  ///< `data` laid out for the store; dropped whenever `data` changes
};

/// Whether an attempt's result counts as success: true, non-null, non-zero or non-empty text.
template <class R>
bool Succeeded(const R& r)
{
    if constexpr (std::is_constructible_v<bool, const R&>)
        return static_cast<bool>(r);
    else
        return !r.empty();
}

/// Runs `attempt` up to twice: an attempt fails when it throws, when the failure hook refuses it, or when its
/// result tests false. After the second failure the result is the empty value of its type.
template <class F>
auto Retry(Core* core, std::string_view operation, F&& attempt) -> std::invoke_result_t<F&>
{
    using R = std::invoke_result_t<F&>;
    for (int i = 0; i < 2; ++i) {
        try {
            if (core && core->failureHook && core->failureHook(operation)) {
                core->SetLastError(std::string(operation) + ": refused");
                continue;
            }
            R result = attempt();
            if (Succeeded(result))
                return result;
        } catch (const std::exception& e) {
            if (core)
                core->SetLastError(std::string(operation) + ": " + e.what());
        } catch (...) {
            if (core)
                core->SetLastError(std::string(operation) + ": unknown error");
        }
    }
    return R{};
}

inline void SetError(StoreState& store, std::string text)
{
    if (store.core)
        store.core->SetLastError(std::move(text));
}

}  // namespace vt::rdo::detail
