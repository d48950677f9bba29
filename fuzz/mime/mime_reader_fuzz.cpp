// Fuzz target: one input as a mail, read through every getter of the MIME reader, the header decoders, the
// header reading of both mailbox kinds and the ".imm" rebuild (into a private temporary folder).
#include "cdo/ado_stream.h"
#include "cdo/cdo_error.h"
#include "cdo/cdo_message.h"
#include "cdo/header_text.h"
#include "cdo/mail_date.h"
#include "mailbox/imm_rebuild.h"
#include "mailbox/mail_header.h"
#include "mailbox/mbox_file.h"
#include "os/file_system.h"
#include "os/text_convert.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

namespace {

/// A folder of this process with an "Attachments" folder holding one file, removed at exit.
struct Workspace {
    Workspace()
    {
        folder = vt::ToFsPath(vt::SystemTempFolder()) / ("vt-fuzz-mime-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder / "Attachments");
        std::ofstream(folder / "Attachments" / "a.txt", std::ios::binary) << "attachment";
        mail = vt::FromFsPath(folder / "mail.eml");
        attachments = vt::FromFsPath(folder / "Attachments") + vt::kPathSeparator;
    }
    ~Workspace()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
    std::wstring mail;
    std::wstring attachments;
};

void ReadAll(const vt::CCdoMessage& message)
{
    message.Subject();
    message.To();
    message.From();
    message.CC();
    message.BCC();
    message.TextBody();
    message.HTMLBody();
    message.ReceivedTime();
    message.SentOn();
    vt::CCdoBodyParts parts = message.Attachments();
    for (int i = 1; i <= parts.Count(); ++i)
        parts.Item(i).FileName();
    parts.DeleteAll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Workspace workspace;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);

    vt::DecodeHeaderText(bytes.substr(0, 1 << 16));
    vt::ParseMailDate(bytes.substr(0, 4096));

    try {
        vt::CAdoStream stream;
        stream.Open();
        stream.Write(data, size);
        vt::CCdoMessage message;
        message.OpenObject(stream, L"_Stream");
        ReadAll(message);
    } catch (const vt::CCdoError&) {
        // a reported failure is an allowed outcome
    }

    {
        std::ofstream out(vt::ToFsPath(workspace.mail), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    vt::CMboxFile reader;
    reader.m_attachmentsFolder = workspace.attachments;
    reader.CollectImmAttachments(data, size);
    vt::ReadMailHeader(workspace.mail, false, &reader);
    vt::ReadMailHeader(workspace.mail, true, &reader);
    reader.m_attachmentEntries.push_back(L"--a.txt");
    reader.m_attachmentEntries.push_back(L"../a.txt");
    reader.RebuildEmlWithAttachments(workspace.mail);
    return 0;
}
