// Cuts the mails of one mbox mailbox into numbered files, one read and one write per mail.
#pragma once

#include "jobs/mail_extract.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vt {

class CMboxFile;

/// The EML save's writer for the mails of an mbox mailbox (not ".imm"): the same bytes as WriteMailAsEml (the
/// leading line break dropped, FixContentType applied), cut by CMailCut into a buffer that is kept from mail
/// to mail and written without a copy. A mailbox that no longer holds a mail where its index says, a target
/// that cannot be created or fully written give `bWritten` false with the reason (the system's for a failed
/// write), and a partly written target is removed. The save's worker thread; one writer per folder.
class CEmlSaveWriter {
public:
    explicit CEmlSaveWriter(CMboxFile& mailbox);
    ~CEmlSaveWriter();
    CEmlSaveWriter(const CEmlSaveWriter&) = delete;
    CEmlSaveWriter& operator=(const CEmlSaveWriter&) = delete;

    /// Writes mail `index` (from 0) to `targetPath`, created or truncated.
    MailWriteResult Write(std::size_t index, const std::wstring& targetPath);

private:
    CMboxFile& m_mailbox;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_capacity = 0;
};

}  // namespace vt
