// Fuzz target of the store: the input is a store file; it is opened, its folders and messages are read, a
// message is added and the store is closed (and so written).
#include "pst/pst_file.h"
#include "pst/pst_tags.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using namespace vt::pst;

// Recursion stops below depth 8. The budget is shared by the whole walk and spent per message, and
// it is decremented before each read, so 64 allows 63 message reads.
void Walk(PstFile& store, NodeId folder, int depth, int& budget)
{
    if (depth > 8 || budget <= 0)
        return;
    FolderInfo info;
    store.GetFolderInfo(folder, info);
    for (NodeId m : store.GetMessages(folder)) {
        if (--budget <= 0)
            return;
        MessageData message;
        store.ReadMessage(m, message);
    }
    // Subfolders are still visited after the budget is spent, but each call returns at once.
    for (const FolderInfo& sub : store.GetSubfolders(folder))
        Walk(store, sub.nid, depth + 1, budget);
}

// Gives one subject, body, recipient and attachment, so AddMessage writes recipient and attachment
// data as well as the message itself.
MessageData SmallMessage()
{
    MessageData m;
    m.props.SetString(tag::kSubject, u"fuzz");
    m.props.SetString(tag::kBody, u"body");
    RecipientData r;
    r.props.SetString(tag::kDisplayName, u"someone");
    r.props.SetString(tag::kEmailAddress, u"someone@example.com");
    m.recipients.push_back(r);
    AttachmentData a;
    a.props.SetString(tag::kAttachLongFilename, u"a.txt");
    a.data = "attached";
    m.attachments.push_back(a);
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // One file per process id, made once and overwritten by every run.
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("pst_store_fuzz_" + std::to_string(::getpid()) + ".pst");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        // A failed write skips the run instead of opening a partial file.
        if (!out)
            return 0;
    }
    std::string error;
    // A store that fails to open is a normal outcome; only an opened store is walked, added to and
    // closed.
    if (auto store = PstFile::Open(path.wstring(), error)) {
        int budget = 64;
        Walk(*store, store->RootFolder(), 0, budget);
        // A message is added only when the store has an inbox.
        if (store->Inbox())
            store->AddMessage(store->Inbox(), SmallMessage());
        // Closing writes the added message into the file before it is removed.
        store->Close();
    }
    // A removal error is ignored, since the next run truncates the same path.
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return 0;
}
