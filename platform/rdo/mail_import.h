// Import of one RFC 822 mail (an ".eml" file or its bytes) into a store item's properties, recipients and
// attachments.
#pragma once

#include "pst/pst_file.h"

#include <string>
#include <string_view>

namespace vt::rdo {

/// How deep the importer follows nesting; what lies deeper is kept as one attachment of raw MIME bytes.
struct MailImportLimits {
    int maxEmbeddedDepth = 8;   ///< attached mails inside attached mails
    int maxMimeDepth = 48;      ///< multipart levels within one mail
};

/// What an import did besides filling the item.
struct MailImportReport {
    bool parsed = false;        ///< false: the MIME reader could not parse the mail; its raw text is the body
    std::string error;          ///< why the file could not be read (ImportMailFile returned false)
};

/// A mail file up to this size is read at once and parsed in memory; a larger one is parsed from the file.
constexpr std::uint64_t kMailParsedInMemoryBytes = 16u * 1024 * 1024;

/// Any thread, also several at once for different mails: an import shares no mutable state with another (each
/// has its own GMime parser, streams and objects; see gmime_init.h for what GMime allows). Fills `out`
/// (replacing what it held) from the mail file at `path`. A leading mbox "From " line is skipped. A mail
/// that does not parse still becomes an item whose plain body is the whole file's text.
/// Returns false only when the file cannot be read; `report.error` then says why and `out` is left empty.
bool ImportMailFile(const std::wstring& path, pst::MessageData& out, MailImportReport& report,
                    const MailImportLimits& limits = {});

/// Any thread, as ImportMailFile. The same for a mail held in memory; never fails.
void ImportMailBytes(std::string_view bytes, pst::MessageData& out, MailImportReport& report,
                     const MailImportLimits& limits = {});

/// Any thread. The subject prefix of `subject` ("RE: ", "Fwd: "): one to three characters, none of them a
/// digit, blank or punctuation, then a colon and a blank; empty when there is none.
std::u16string SubjectPrefixOf(const std::u16string& subject);

/// Any thread. A FILETIME (100 ns since 1601-01-01 UTC) from seconds since 1970-01-01 UTC.
constexpr std::int64_t FileTimeFromUnix(std::int64_t unixSeconds)
{
    return (unixSeconds + 11644473600LL) * 10000000LL;
}

}  // namespace vt::rdo
