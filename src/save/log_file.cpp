/*
 * Writes a save's log lines to a UTF-16 text file, headed by the log header and a blank line; an
 * empty list still creates an empty file.
 */
#include "save/log_file.h"

namespace vt {

TextFileResult WriteLogFile(const std::wstring& path, const std::vector<std::wstring>& lines)
{
    CUtf16TextFile file;
    if (!file.Create(path))
        return {TextFileStatus::CannotCreate, file.GetError()};
    if (!lines.empty()) {
        file.AppendLine(kLogFileHeader);
        file.AppendLine(L"");
        for (const auto& line : lines)
            file.AppendLine(line);
    }
    if (!file.Close())
        return {TextFileStatus::WriteFailed, file.GetError()};
    return {};
}

}  // namespace vt
