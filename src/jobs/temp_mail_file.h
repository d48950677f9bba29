// Deleting a temporary mail file that another component may still hold open for a moment.
#pragma once

#include <string>

namespace vt {

/// Deletes the file at `path`: at most four attempts, 100 ms apart; true when it is gone (also when it was
/// never there). A file that stays is removed when the temporary work folder is next emptied. Any thread
/// (sleeps between attempts: not for the UI thread).
bool DeleteTempMailFile(const std::wstring& path);

}  // namespace vt
