/*
 * Retries deleting a temporary mail file a few times, pausing between attempts.
 */
#include "jobs/temp_mail_file.h"

#include "os/file_system.h"

#include <chrono>
#include <thread>

namespace vt {

namespace {
constexpr int kDeleteAttempts = 4;
constexpr auto kDeletePause = std::chrono::milliseconds(100);
}  // namespace

bool DeleteTempMailFile(const std::wstring& path)
{
    for (int attempt = 1; attempt <= kDeleteAttempts; ++attempt) {
        // A failed delete still counts as success when the file is gone anyway.
        if (DeleteFileAt(path) || !FileExists(path))
            return true;
        // No pause after the last attempt: at most three 100 ms pauses, 300 ms in all.
        if (attempt < kDeleteAttempts)
            std::this_thread::sleep_for(kDeletePause);
    }
    return false;
}

}  // namespace vt
