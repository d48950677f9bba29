// Session objects: stores, folders by path, items, the retry rule, profiles in the settings, attachment files.
#include "rdo/mapi_tags.h"
#include "rdo/rdo_session.h"
#include "rdo/safe_file_name.h"

#include "os/settings_store.h"
#include "rdo_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

namespace vt::rdo {
namespace {

using test::ReadFile;
using test::TempFolder;
using test::VerifyProblems;
using test::WriteFile;

// A minimal RFC 822 mail with one sender, one recipient, subject "hello" and a one-line body; the
// reopen test later reads this subject back from the stored properties.
const std::string kSimpleMail = "From: A <a@example.com>\nTo: b@example.com\nSubject: hello\n\nbody\n";

// Creates an item in the folder, fills it from the .eml file as RFC 822, sets both after-import
// flags and commits it; callers use the returned item for later calls such as DiscardItem.
MailItemObject ImportInto(FolderObject folder, const std::wstring& emlPath)
{
    MailItemObject item = folder.GetItemCollection().CreateItem();
    item.ImportFromFile(emlPath, kImportRfc822);
    // Both flags are set before CommitItem so that their effect is committed with the item; the
    // prepared-commit test shows that flag 2 decides the read bit of the stored message flags.
    item.SetAfterImportFlag1(true);
    item.SetAfterImportFlag2(true);
    item.CommitItem();
    return item;
}

TEST(RdoSession, CreatesStoreAndFindsFoldersByPath)
{
    TempFolder tmp;
    RDOSession session(tmp / L"settings.ini");
    // A new session reports a non-empty installed version string, but it counts as open only once
    // a store has been opened.
    EXPECT_FALSE(session.GetInstalledOutlookVersion().empty());
    EXPECT_EQ(session.GetIsSessionOpen(), 0);

    // Opening a PST path that does not exist yet creates the file, and the display name becomes
    // the first segment of every folder path in it.
    PstStoreObject store = session.OpenPstFile(tmp / L"a.pst", 1, L"Personal Folders");
    ASSERT_FALSE(store.IsNull()) << session.GetLastErrorText();
    EXPECT_EQ(session.GetIsSessionOpen(), 1);
    FolderObject top = store.GetTopFolder();
    const std::wstring root = top.GetPathText();
    // Folder paths start with two backslashes and the store's display name, followed by one
    // backslash and one name per folder level.
    EXPECT_EQ(root, L"\\\\Personal Folders");

    // The engine's folder chain: find or create each segment, then FolderAtPath on the joined path.
    SubfolderCollection subs = top.GetSubfolders();
    // GetEntry on a missing name gives a null object instead of failing, so it doubles as an
    // existence check.
    EXPECT_TRUE(subs.GetEntry(L"home").IsNull());
    FolderObject home = subs.CreateSubfolder(L"home");
    ASSERT_FALSE(home.IsNull());
    // Creating a name that already exists yields null rather than the existing folder, so a caller
    // that may meet an existing folder has to look the name up first.
    EXPECT_TRUE(subs.CreateSubfolder(L"home").IsNull()) << "a second folder of the same name";
    FolderObject mbox = home.GetSubfolders().CreateSubfolder(L"Grüße.mbox");
    ASSERT_FALSE(mbox.IsNull());
    EXPECT_EQ(mbox.GetPathText(), L"\\\\Personal Folders\\home\\Grüße.mbox");
    // Name lookup ignores case: "HOME" finds the folder created as "home".
    EXPECT_FALSE(subs.GetEntry(L"HOME").IsNull());

    // Three spellings of one path: all backslashes, a forward slash in the middle, and the path
    // text the folder itself reports. Each must resolve to the same folder, so forward slashes
    // count as separators too.
    for (const std::wstring& path : {root + L"\\home\\Grüße.mbox", root + L"\\home/Grüße.mbox", mbox.GetPathText()}) {
        FolderObject found = session.FolderAtPath(path);
        ASSERT_FALSE(found.IsNull()) << ToUtf8(path);
        EXPECT_EQ(found.GetPathText(), mbox.GetPathText());
    }
    // A missing last segment and an unknown store name both give null rather than the nearest
    // folder that exists.
    EXPECT_TRUE(session.FolderAtPath(root + L"\\home\\missing").IsNull());
    EXPECT_TRUE(session.FolderAtPath(L"\\\\Other Store\\home").IsNull());
    // The bare store root resolves to the top folder itself.
    EXPECT_EQ(session.FolderAtPath(root).GetPathText(), root);

    // Standard folders are found by constant; a number that is none of these constants, such as 4,
    // gives null rather than some other folder.
    EXPECT_EQ(session.StandardFolder(kFolderInbox).GetName(), L"Inbox");
    EXPECT_EQ(session.StandardFolder(kFolderDeletedItems).GetName(), L"Deleted Items");
    EXPECT_TRUE(session.StandardFolder(4).IsNull());

    // CloseSession returns 1 and leaves the session closed; objects obtained earlier remain usable
    // C++ values whose calls give empty results.
    EXPECT_EQ(session.CloseSession(), 1);
    EXPECT_EQ(session.GetIsSessionOpen(), 0);
    EXPECT_TRUE(top.GetPathText().empty()) << "objects of a closed store do nothing";
    // The file on disk is checked only after the close and must pass the store's structural check
    // with no problems.
    EXPECT_EQ(VerifyProblems(tmp / L"a.pst"), "");
}

TEST(RdoSession, FailingCallIsMadeOnceMoreThenYieldsNull)
{
    TempFolder tmp;
    RDOSession session(tmp / L"settings.ini");
    // Counts attempts per operation name, as the hook reports them.
    std::map<std::string, int> attempts;
    int failuresLeft = 1;
    // The hook runs before each attempt with the operation's name, and returning true makes that
    // attempt fail; failuresLeft decides how many of the next attempts fail.
    session.SetFailureHook([&](std::string_view op) {
        ++attempts[std::string(op)];
        if (failuresLeft > 0) {
            --failuresLeft;
            return true;
        }
        return false;
    });
    // One failure: the second attempt succeeds.
    PstStoreObject store = session.OpenPstFile(tmp / L"r.pst");
    EXPECT_FALSE(store.IsNull());
    // With one injected failure OpenPstFile is attempted exactly twice: a failed call is repeated
    // once, and the repeat succeeds.
    EXPECT_EQ(attempts["OpenPstFile"], 2);

    // Every attempt fails: two attempts, then a null object, and calls on null objects do nothing.
    failuresLeft = 1000;
    attempts.clear();
    // FolderAtPath gives null after its two failed attempts and does not try a third time.
    EXPECT_TRUE(session.FolderAtPath(store.GetTopFolder().GetPathText()).IsNull());
    EXPECT_EQ(attempts["FolderAtPath"], 2);
    // StandardFolder follows the same rule: two counted attempts, then null.
    FolderObject none = session.StandardFolder(kFolderInbox);
    EXPECT_TRUE(none.IsNull());
    EXPECT_EQ(attempts["StandardFolder"], 2);
    // Every call on the null folder, item and attachment collection below returns an empty or zero
    // result instead of throwing; nulls propagate through the whole chain from CreateSubfolder to
    // the attachment file name.
    EXPECT_TRUE(none.GetPathText().empty());
    EXPECT_TRUE(none.GetSubfolders().CreateSubfolder(L"x").IsNull());
    MailItemObject item = none.GetItemCollection().CreateItem();
    EXPECT_TRUE(item.IsNull());
    EXPECT_EQ(item.ImportFromFile(tmp / L"none.eml"), 0);
    EXPECT_EQ(item.CommitItem(), 0);
    EXPECT_EQ(item.DiscardItem(), 0);
    EXPECT_EQ(item.GetAttachmentCollection().GetEntryCount(), 0);
    EXPECT_TRUE(item.GetAttachmentCollection().GetEntry(1).GetAttachmentFileName().empty());
    EXPECT_EQ(none.PurgeFolder(true), 0);
    // A default-constructed store behaves like a null one, so the chain through its top folder
    // ends in a count of 0.
    EXPECT_EQ(PstStoreObject().GetTopFolder().GetItemCollection().GetCount(), 0);

    // A committing store that keeps failing leaves the item uncommitted, and nothing is half written.
    failuresLeft = 0;
    // With failures off, the inbox of the store opened above is found again.
    FolderObject inbox = session.StandardFolder(kFolderInbox);
    ASSERT_TRUE(WriteFile(tmp / L"m.eml", kSimpleMail));
    MailItemObject mail = inbox.GetItemCollection().CreateItem();
    EXPECT_EQ(mail.ImportFromFile(tmp / L"m.eml"), 1);
    failuresLeft = 1000;
    attempts.clear();
    // CommitItem fails both of its attempts and returns 0; the item stays uncommitted but can
    // still be committed later.
    EXPECT_EQ(mail.CommitItem(), 0);
    EXPECT_EQ(attempts["CommitItem"], 2);
    failuresLeft = 0;
    // The failed commit put no item into the folder.
    EXPECT_EQ(inbox.GetItemCollection().GetCount(), 0);
    // Once failures stop, the same item commits on a later call, and the folder then holds exactly
    // one item.
    EXPECT_EQ(mail.CommitItem(), 1);
    EXPECT_EQ(inbox.GetItemCollection().GetCount(), 1);
    session.CloseSession();
    // Even after the failed commits the file passes the structural check.
    EXPECT_EQ(VerifyProblems(tmp / L"r.pst"), "");
}

TEST(RdoSession, ReopensItsOwnStoreAndRefusesOtherFiles)
{
    TempFolder tmp;
    const std::wstring path = tmp / L"reopen.pst";
    ASSERT_TRUE(WriteFile(tmp / L"m.eml", kSimpleMail));
    {
        RDOSession session(tmp / L"settings.ini");
        // Creates the file, a folder "box" and one committed mail in it, all through one chain of
        // calls.
        FolderObject box = session.OpenPstFile(path).GetTopFolder().GetSubfolders().CreateSubfolder(L"box");
        ImportInto(box, tmp / L"m.eml");
        EXPECT_EQ(box.GetItemCollection().GetCount(), 1);
    }  // the session's end closes the store
    // Verified only after the session object is gone, because its destruction is what closes the
    // store.
    EXPECT_EQ(VerifyProblems(path), "");
    {
        RDOSession session(tmp / L"settings.ini");
        PstStoreObject store = session.OpenPstFile(path);
        ASSERT_FALSE(store.IsNull()) << session.GetLastErrorText();
        FolderObject box = store.GetTopFolder().GetSubfolders().GetEntry(L"box");
        ASSERT_FALSE(box.IsNull());
        ItemCollection items = box.GetItemCollection();
        ASSERT_EQ(items.GetCount(), 1);
        // Items are numbered from 1.
        const MailItemObject saved = items.GetItem(1);
        // GetMessageData exposes the stored properties; the UTF-16 subject read back shows that
        // the first session's commit reached the file.
        const pst::MessageData* data = saved.GetMessageData();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(test::Str(data->props, tag::kSubject), u"hello");
        // Adding to the reopened store extends the same folder, and the ItemCollection obtained
        // earlier sees the new count of 2.
        ImportInto(box, tmp / L"m.eml");
        EXPECT_EQ(items.GetCount(), 2);
        EXPECT_FALSE(session.OpenPstFile(path).IsNull()) << "the same path gives the open store again";
    }
    EXPECT_EQ(VerifyProblems(path), "");

    // A file whose first bytes resemble a store header while the rest is not a store; opening it
    // must fail.
    const std::string notOurs = "!BDN this is not a store of ours, only its first bytes look alike";
    ASSERT_TRUE(WriteFile(tmp / L"other.pst", notOurs));
    RDOSession session(tmp / L"settings.ini");
    EXPECT_TRUE(session.OpenPstFile(tmp / L"other.pst").IsNull());
    // The refusal gives a reason in GetLastErrorText and leaves the file's bytes exactly as
    // written.
    EXPECT_FALSE(session.GetLastErrorText().empty());
    EXPECT_EQ(ReadFile(tmp / L"other.pst"), notOurs);
}

TEST(RdoSession, DiscardMovesToDeletedItemsAndPurgeEmptiesIt)
{
    TempFolder tmp;
    ASSERT_TRUE(WriteFile(tmp / L"m.eml", kSimpleMail));
    RDOSession session(tmp / L"settings.ini");
    session.OpenPstFile(tmp / L"staging.pst");
    FolderObject inbox = session.StandardFolder(kFolderInbox);
    FolderObject deleted = session.StandardFolder(kFolderDeletedItems);
    // Three rounds show that moving and purging can repeat on one store without leftovers; each
    // round starts with an empty inbox and an empty Deleted Items.
    for (int round = 0; round < 3; ++round) {
        MailItemObject item = ImportInto(inbox, tmp / L"m.eml");
        EXPECT_EQ(inbox.GetItemCollection().GetCount(), 1);
        // kDiscardToDeletedItems moves the item, so the inbox drops to 0 and Deleted Items gains
        // exactly one item.
        EXPECT_EQ(item.DiscardItem(kDiscardToDeletedItems), 1);
        EXPECT_EQ(inbox.GetItemCollection().GetCount(), 0);
        EXPECT_EQ(deleted.GetItemCollection().GetCount(), 1);
        // PurgeFolder(true) empties Deleted Items and returns 1.
        EXPECT_EQ(deleted.PurgeFolder(true), 1);
        EXPECT_EQ(deleted.GetItemCollection().GetCount(), 0);
    }
    MailItemObject hard = ImportInto(inbox, tmp / L"m.eml");
    // kDiscardHard deletes without going through Deleted Items, which therefore stays at 0.
    EXPECT_EQ(hard.DiscardItem(kDiscardHard), 1);
    EXPECT_EQ(inbox.GetItemCollection().GetCount(), 0);
    EXPECT_EQ(deleted.GetItemCollection().GetCount(), 0);
    session.CloseSession();
    EXPECT_EQ(VerifyProblems(tmp / L"staging.pst"), "");
}

TEST(RdoSession, ProfileLivesInSettings)
{
    TempFolder tmp;
    const std::wstring settingsPath = tmp / L"settings.ini";
    {
        RDOSession session(settingsPath);
        // With no settings file yet, the standard profile name is the default constant, no store
        // collection exists before a logon, and a logon to an unknown profile name returns 0.
        EXPECT_EQ(session.GetProfileCollection().GetStandardProfileName(), kDefaultProfileName);
        EXPECT_TRUE(session.GetStoreCollection().IsNull()) << "no profile logged on yet";
        EXPECT_EQ(session.OpenProfileSession(L"Nobody"), 0);
    }
    // CProfileSettings writes the default profile name directly, without any session, and the next
    // session reads it.
    ASSERT_TRUE(CProfileSettings(settingsPath).SetDefaultProfileName(L"Work"));
    {
        RDOSession session(settingsPath);
        const std::wstring name = session.GetProfileCollection().GetStandardProfileName();
        EXPECT_EQ(name, L"Work");
        // Logging on to the stored default profile opens the session even though no PST file is
        // open.
        ASSERT_EQ(session.OpenProfileSession(name), 1);
        EXPECT_EQ(session.GetIsSessionOpen(), 1);
        StoreCollection stores = session.GetStoreCollection();
        ASSERT_FALSE(stores.IsNull());
        // Adding the same path twice returns 1 both times but records it only once, so the three
        // calls leave two entries in the list read below.
        EXPECT_EQ(stores.AddPstFileToProfile(tmp / L"x.pst", 1, L"Personal Folders"), 1);
        EXPECT_EQ(stores.AddPstFileToProfile(tmp / L"x.pst", 1, L"Personal Folders"), 1);
        EXPECT_EQ(stores.AddPstFileToProfile(tmp / L"y.pst", 1, L"Archive"), 1);
        session.CloseSession();
        EXPECT_EQ(session.GetIsSessionOpen(), 0);
    }
    // A store passed in by the caller sees the same values.
    CSettingsStore settings(kSettingsAppName, settingsPath);
    // Stores are listed in the order they were first added.
    const std::vector<ProfileStore> stores = CProfileSettings(&settings).GetStores(L"Work");
    ASSERT_EQ(stores.size(), 2u);
    EXPECT_EQ(stores[0].path, tmp / L"x.pst");
    EXPECT_EQ(stores[1].displayName, L"Archive");
    // A session built on a caller's CSettingsStore reads the same profile as a session built from
    // the path.
    RDOSession borrowed(&settings);
    EXPECT_EQ(borrowed.GetProfileCollection().GetStandardProfileName(), L"Work");
}

TEST(RdoProfiles, TheProfileListAndTheWindowsSettingsShareTheOneStoreOfTheFile)
{
    TempFolder tmp;
    const std::wstring file = tmp / L"settings.ini";
    // The window keeps its store for its whole life and writes a setting after the save attached a PST file;
    // the session, made without a store, reaches the same file through its path.
    std::shared_ptr<CSettingsStore> window = CSettingsStore::Shared(kSettingsAppName, file);
    // Shared returns the same instance for the same app name and file for as long as someone holds
    // it.
    EXPECT_EQ(CSettingsStore::Shared(kSettingsAppName, file), window);
    ASSERT_TRUE(window->SetInt(L"BCGWorkspace", L"ApplicationLook", 215));
    {
        RDOSession session(file);
        // An empty profile name logs on to the default profile; the a.pst added here is the first
        // of the 51 stores read back below.
        ASSERT_EQ(session.OpenProfileSession(L""), 1);
        EXPECT_EQ(session.GetStoreCollection().AddPstFileToProfile(tmp / L"a.pst", 1, L"Personal Folders"), 1);
    }
    // The window writes again after the session has added its store; the later reads show that
    // this write did not drop a.pst.
    ASSERT_TRUE(window->SetInt(L"BCGWorkspace", L"ApplicationLook", 212));

    // Two threads at once, as a save thread and the window: neither loses the other's values.
    std::thread save([&] {
        // Built from the path on a thread of its own, writing to the same file at the same moment
        // as the window below.
        CProfileSettings profiles(file);
        for (int i = 0; i < 50; ++i)
            EXPECT_TRUE(profiles.AddStore(kDefaultProfileName, tmp / (L"p" + std::to_wstring(i) + L".pst"), L"P"));
    });
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(window->SetInt(L"Window", L"Value" + std::to_wstring(i), i));
    save.join();

    // What the next start reads.
    CSettingsStore restarted(kSettingsAppName, file);
    // A separate store reading the file sees the window's last value, not the one it wrote before
    // the session.
    EXPECT_EQ(restarted.GetInt(L"BCGWorkspace", L"ApplicationLook", 0), 212);
    EXPECT_EQ(restarted.GetInt(L"Window", L"Value49", 0), 49);
    const std::vector<ProfileStore> stores = CProfileSettings(&restarted).GetStores(kDefaultProfileName);
    // 51 is a.pst from the session plus the 50 stores added by the thread, so no write of either
    // side was lost.
    ASSERT_EQ(stores.size(), 51u);
    EXPECT_EQ(stores[0].path, tmp / L"a.pst");

    // Once nobody holds it, the next caller gets a store that reads the file afresh.
    window.reset();
    // After the last holder is gone, Shared builds a new instance, and it still sees Value49, so
    // the values had reached the file.
    std::shared_ptr<CSettingsStore> again = CSettingsStore::Shared(kSettingsAppName, file);
    EXPECT_EQ(again->GetInt(L"Window", L"Value49", 0), 49);
}

TEST(RdoAttachments, FileNamesFromMailsStayInsideTheirFolder)
{
    TempFolder tmp;
    const std::wstring out = tmp / L"out";
    ASSERT_TRUE(CreateFolderTree(out));
    std::string mail = "From: a@b.c\nSubject: names\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"B\"\n\n"
                       "--B\nContent-Type: text/plain\n\nbody\n";
    // Names as a mail may carry them (backslashes through RFC 2231, as quoting would swallow them).
    const char* params[] = {"filename=\"../../escape.txt\"", "filename=\"/etc/passwd\"", "filename=\"..\"",
                            "filename*=UTF-8''dir%5C..%5C..%5Cwin.txt", "filename*=UTF-8''C%3A%5Cx%5Cdrive.txt",
                            "filename=\"con:fused?.txt\"", "filename=\"plain.txt\""};
    // Each name gets its own attachment part whose body is DATA, so attachments 1 to 7 follow the
    // order of params.
    for (const char* p : params)
        mail += std::string("--B\nContent-Type: application/octet-stream\nContent-Disposition: attachment; ") + p +
                "\n\nDATA\n";
    mail += "--B--\n";
    ASSERT_TRUE(WriteFile(tmp / L"names.eml", mail));

    RDOSession session(tmp / L"settings.ini");
    session.OpenPstFile(tmp / L"s.pst");
    MailItemObject item = ImportInto(session.StandardFolder(kFolderInbox), tmp / L"names.eml");
    AttachmentCollection atts = item.GetAttachmentCollection();
    ASSERT_EQ(atts.GetEntryCount(), 7);
    // Path parts are dropped down to the last segment: "../../escape.txt" gives escape.txt and
    // "C:\x\drive.txt" gives drive.txt. The bare ".." in third place falls back to "attachment"
    // plus its position 3, and ':' and '?' become '_'.
    const std::wstring want[] = {L"escape.txt", L"passwd", L"attachment3", L"win.txt", L"drive.txt",
                                 L"con_fused_.txt", L"plain.txt"};
    // The one-argument WriteToFile takes a full path; the trailing separator lets the cleaned
    // names be appended directly.
    const std::wstring outSlash = WithTrailingSeparator(out);
    for (int j = 1; j <= 7; ++j) {
        AttachmentObject att = atts.GetEntry(j);
        const std::wstring name = att.GetAttachmentFileName();
        EXPECT_EQ(name, want[j - 1]);
        // Each cleaned name is written inside out/, and the file holds the part's decoded body.
        EXPECT_EQ(att.WriteToFile(outSlash + name), 1) << ToUtf8(name);
        EXPECT_EQ(ReadFile(outSlash + name), "DATA");
    }
    AttachmentObject first = atts.GetEntry(1);
    // The two-argument form takes a folder and a file name; a name with ../ parts is cut to its
    // last segment, so the file lands in the folder as again.txt.
    EXPECT_EQ(first.WriteToFile(out, L"../../again.txt"), 1);
    EXPECT_EQ(ReadFile(outSlash + L"again.txt"), "DATA");
    // A name that is only ".." has no usable segment left, so the write is refused with 0.
    EXPECT_EQ(first.WriteToFile(out, L".."), 0);
    // A full path that climbs out of its folder is refused with 0 rather than shortened, whichever
    // separator it uses.
    EXPECT_EQ(first.WriteToFile(outSlash + L"..\\..\\up.txt"), 0);
    EXPECT_EQ(first.WriteToFile(outSlash + L"../up.txt"), 0);
    // Neither the refused writes nor the escape.txt name left a file in the parent folder.
    EXPECT_FALSE(FileExists(tmp / L"up.txt"));
    EXPECT_FALSE(FileExists(tmp / L"escape.txt"));
    // Attachment indexes run from 1 to the count, so 0 and count+1 both give null.
    EXPECT_TRUE(atts.GetEntry(0).IsNull());
    EXPECT_TRUE(atts.GetEntry(8).IsNull());
    session.CloseSession();
}

TEST(RdoSession, PreparedCommitsFollowLaterChangesAndCloseWaitsForThem)
{
    TempFolder tmp;
    WriteFile(tmp / L"a.eml", kSimpleMail);
    RDOSession session(tmp / L"settings.ini");
    PstStoreObject store = session.OpenPstFile(tmp / L"p.pst", 1, L"Personal Folders");
    ASSERT_FALSE(store.IsNull()) << session.GetLastErrorText();
    ItemCollection items = store.GetTopFolder().GetItemCollection();

    // Laid out on another thread and committed here, with a change made in between and one made before.
    auto readFlag = [](const MailItemObject& item) {
        const pst::Property* p = item.GetMessageData()->props.Find(tag::kMessageFlags);
        return p && (std::get<std::int64_t>(p->value) & tag::kMessageFlagRead) != 0;
    };
    // In the first round flag 2 is set before the layout and kept; in the second it is cleared
    // after PrepareCommit has run on the other thread.
    for (const bool changeAfter : {false, true}) {
        MailItemObject item = items.CreateItem();
        ASSERT_EQ(item.ImportFromFile(tmp / L"a.eml", kImportRfc822), 1);
        item.SetAfterImportFlag2(true);
        // The thread is joined at once, so the change below happens strictly after the layout has
        // finished.
        std::thread([&] { EXPECT_EQ(item.PrepareCommit(), 1); }).join();
        if (changeAfter)
            item.SetAfterImportFlag2(false);
        // CommitItem must pick up changes made after PrepareCommit rather than write the earlier
        // layout as it was.
        ASSERT_EQ(item.CommitItem(), 1) << session.GetLastErrorText();
    }
    ASSERT_EQ(items.GetCount(), 2);
    // Item 1 kept flag 2 and reads as read; item 2 had flag 2 cleared after its layout and must
    // read as unread.
    EXPECT_TRUE(readFlag(items.GetItem(1)));
    EXPECT_FALSE(readFlag(items.GetItem(2))) << "the change after the layout was lost";

    // Layouts under way while the session closes: the close waits, the late ones do nothing.
    std::vector<MailItemObject> pending;
    // Eight imported but uncommitted items, whose layouts a worker starts while this thread closes
    // the session.
    for (int i = 0; i < 8; ++i) {
        pending.push_back(items.CreateItem());
        pending.back().ImportFromFile(tmp / L"a.eml", kImportRfc822);
    }
    std::thread worker([&] {
        for (auto& item : pending) item.PrepareCommit();
    });
    // The worker is joined only after the close, so the close can run while some of the
    // PrepareCommit calls are still in progress.
    EXPECT_EQ(session.CloseSession(), 1);
    worker.join();
    // After the close, every pending item's commit returns 0, whether its layout finished before
    // or after the close, and the file must still pass the check.
    for (auto& item : pending) EXPECT_EQ(item.CommitItem(), 0);
    EXPECT_EQ(VerifyProblems(tmp / L"p.pst"), "");
}

}  // namespace
}  // namespace vt::rdo
