// Fuzz target: one input as a mail, imported from memory into a store item's content (ImportMailBytes), then the
// same bytes as a mail file into an item of a real PST store: committed, its attachments written into a private
// folder, and the item deleted again so that the store stays small.
#include "os/file_system.h"
#include "os/text_convert.h"
#include "pst/pst_file.h"
#include "rdo/mail_import.h"
#include "rdo/rdo_item.h"
#include "rdo/rdo_session.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace {

/// A folder of this process with a session, its store and a folder for attachments; removed at exit.
struct Workspace {
    Workspace()
    {
        std::filesystem::create_directories(out);
        session = std::make_unique<vt::rdo::RDOSession>(vt::FromFsPath(folder / "settings.ini"));
        session->OpenPstFile(vt::FromFsPath(folder / "fuzz.pst"));
        inbox = session->StandardFolder(vt::rdo::kFolderInbox);
    }
    ~Workspace()
    {
        inbox = {};
        session.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    const std::filesystem::path folder =
        vt::ToFsPath(vt::SystemTempFolder()) / ("vt-fuzz-import-" + std::to_string(std::random_device{}()));
    const std::filesystem::path out = folder / "attachments";
    const std::filesystem::path mail = folder / "mail.eml";
    std::unique_ptr<vt::rdo::RDOSession> session;
    vt::rdo::FolderObject inbox;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Workspace workspace;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    vt::pst::MessageData message;
    vt::rdo::MailImportReport report;
    vt::rdo::ImportMailBytes(bytes, message, report);

    {
        std::ofstream file(workspace.mail, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    vt::rdo::MailItemObject item = workspace.inbox.GetItemCollection().CreateItem();
    if (item.ImportFromFile(vt::FromFsPath(workspace.mail)) == 0)
        return 0;
    item.CommitItem();
    const std::wstring out = vt::FromFsPath(workspace.out);
    vt::rdo::AttachmentCollection attachments = item.GetAttachmentCollection();
    for (int i = 1; i <= attachments.GetEntryCount(); ++i) {
        vt::rdo::AttachmentObject attachment = attachments.GetEntry(i);
        if (!attachment.IsEmbeddedMessage())
            attachment.WriteToFile(out, attachment.GetAttachmentFileName());
    }
    item.DiscardItem(vt::rdo::kDiscardHard);

    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(workspace.out, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
    return 0;
}
