// Helpers for the PST tests: temporary folders, generated messages, and reading stores back with readpst/pffexport.
#pragma once

#include "pst/pst_file.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vt::pst::test {

/// A fresh folder under the system temp folder, removed with its contents on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    std::filesystem::path Path() const { return m_path; }
    std::wstring File(const std::string& name) const;

private:
    std::filesystem::path m_path;
};

/// What a generated message carries, and how a reader should show it.
struct MailSpec {
    std::string subject;  ///< UTF-8
    std::string senderName = "Sender Name";
    std::string senderAddress = "sender@example.com";
    std::vector<std::pair<std::string, std::string>> to;  ///< (name, address)
    std::int64_t submitUnix = 1655526400;
    std::string body;  ///< UTF-8 plain body
    std::string html;  ///< HTML body, empty for none
    std::vector<std::pair<std::string, std::string>> attachments;  ///< (file name, bytes)
    std::string embeddedSubject;  ///< non-empty: an attached message with this subject
    bool read = true;
};

MessageData BuildMessage(const MailSpec& spec);
/// The line read_back.py prints for this message in `folder` ("Inbox", "Inbox/Sub", ...).
std::string ExpectedLine(const std::string& folder, const MailSpec& spec, bool readpst);

/// Runs read_back.py (mode "readpst" or "pffexport") and returns its lines, sorted.
std::vector<std::string> ReadBack(const std::string& mode, const std::wstring& pst, const std::filesystem::path& work);

std::u16string U16(const std::string& utf8);
std::string ReadAll(const std::filesystem::path& p);

}  // namespace vt::pst::test
