// Test stand-ins for the frame around a save job: a recording message target, an in-memory checked tree,
// generated mailboxes with the values each mail must arrive with, the readers that read outputs back, and the
// session and options of the save thread.
#pragma once

#include "jobs/mbox_file_entry.h"
#include "jobs/run_state.h"
#include "mailbox/base64.h"
#include "mailbox/mbox_file.h"
#include "os/busy_flag.h"
#include "os/text_convert.h"
#include "jobs/job_messages.h"
#include "os/user_messages.h"
#include "rdo/rdo_profile.h"
#include "rdo/rdo_session.h"
#include "save/eml_save.h"
#include "save/pst_save.h"
#include "save/save_context.h"
#include "temp_dir.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace vt::test {

/// Records what a save job sends: the log lines, progress, the closing message boxes.
class CRecordingTarget : public CMessageTarget {
public:
    std::vector<std::wstring> log;
    std::vector<std::pair<unsigned, std::intptr_t>> progress;
    std::vector<std::wstring> messages;   ///< the closing message boxes
    int progressShown = 0;                ///< +1 per show, -1 per hide
    std::function<void(const std::wstring&)> onLog;  ///< runs after each line is recorded (tests press Stop here)
    std::function<void(std::intptr_t)> onProgress;   ///< runs after each progress position is recorded

    LRESULT OnMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_APPEND_LOG) {
            log.push_back(lParam ? *reinterpret_cast<const std::wstring*>(lParam) : std::wstring());
            if (onLog)
                onLog(log.back());
        } else if (msg == WM_SHOW_JOB_MESSAGE) {
            messages.push_back(lParam ? *reinterpret_cast<const std::wstring*>(lParam) : std::wstring());
        } else if (msg == WM_SHOW_PROGRESS) {
            progressShown += wParam ? 1 : -1;
        } else if (msg == WM_SET_PROGRESS_RANGE) {
            progress.emplace_back(msg, lParam);
        } else if (msg == WM_SET_PROGRESS_POS) {
            progress.emplace_back(msg, static_cast<std::intptr_t>(wParam));
            if (onProgress)
                onProgress(static_cast<std::intptr_t>(wParam));
        }
        return 1;
    }
    std::size_t CountStartingWith(const std::wstring& prefix) const
    {
        std::size_t n = 0;
        for (const auto& l : log) n += l.rfind(prefix, 0) == 0;
        return n;
    }
    std::size_t CountContaining(const std::wstring& part) const
    {
        std::size_t n = 0;
        for (const auto& l : log) n += l.find(part) != std::wstring::npos;
        return n;
    }
};

/// A folder tree in memory: per mailbox a file item and, when it opened, a folder item below it.
class CMemoryTree : public IFolderTreePort {
public:
    struct Node {
        Item parent = 0;
        std::wstring text;
        std::intptr_t data = 0;
        bool checked = true;
    };
    std::vector<Node> nodes;  ///< item handle = index + 1, in pre-order

    /// Adds a file item and (with `withFolder`) its folder item; returns the folder item's handle (or the file's).
    Item AddMailbox(const std::wstring& path, std::intptr_t entryIndex, bool withFolder = true, bool checked = true)
    {
        nodes.push_back({0, path, entryIndex, checked});
        const Item file = static_cast<Item>(nodes.size());
        if (!withFolder)
            return file;
        nodes.push_back({file, path.substr(path.find_last_of(L'/') + 1) + L"(3)", entryIndex, checked});
        return static_cast<Item>(nodes.size());
    }
    // The save only reads the tree.
    Item InsertItem(const std::wstring&, int, Item) override { return 0; }
    void SetItemData(Item, LPARAM) override {}
    void SetItemChecked(Item, bool) override {}
    void ExpandItem(Item) override {}
    void RemoveAllItems() override {}
    int GetCount() override { return static_cast<int>(nodes.size()); }
    Item FirstCheckedItem() override { return NextFrom(0); }
    Item NextCheckedItem(Item item) override { return NextFrom(item); }
    Item GetParentItem(Item item) override { return Valid(item) ? nodes[item - 1].parent : 0; }
    std::wstring GetItemText(Item item) override { return Valid(item) ? nodes[item - 1].text : std::wstring(); }
    std::intptr_t GetItemData(Item item) override { return Valid(item) ? nodes[item - 1].data : 0; }

private:
    bool Valid(Item item) const { return item >= 1 && static_cast<std::size_t>(item) <= nodes.size(); }
    Item NextFrom(Item after)
    {
        for (Item i = after + 1; static_cast<std::size_t>(i) <= nodes.size(); ++i)
            if (nodes[i - 1].checked)
                return i;
        return 0;
    }
};

/// One generated mail and what a reader must find in it.
struct ExpectedMail {
    std::string subject;
    std::string sender;
    long long date = 0;
    std::string attachments;  ///< "name:size" sorted, comma separated
};

/// An mbox of `count` mails tagged `tag`: CRLF lines, every third mail with an attachment.
inline std::string MakeMbox(const std::string& tag, int count, std::vector<ExpectedMail>* expected = nullptr,
                            std::size_t bodyBytes = 200)
{
    std::string out;
    for (int i = 1; i <= count; ++i) {
        ExpectedMail e;
        e.subject = "Mail " + std::to_string(i) + " of " + tag;
        e.sender = "sender" + std::to_string(i) + "@example.com";
        e.date = 1704103200LL + 60LL * i;
        char date[64];
        std::snprintf(date, sizeof date, "Mon, 01 Jan 2024 %02d:%02d:00 +0000", 10 + i / 60, i % 60);
        if (i > 1)
            out += "\r\n";
        out += "From " + e.sender + " Mon Jan  1 10:00:00 2024\r\n";
        out += "From: Sender " + std::to_string(i) + " <" + e.sender + ">\r\n";
        out += "To: reader@example.com\r\n";
        out += "Subject: " + e.subject + "\r\n";
        out += std::string("Date: ") + date + "\r\n";
        out += "Message-ID: <" + tag + "." + std::to_string(i) + "@example.com>\r\n";
        out += "MIME-Version: 1.0\r\n";
        std::string body;
        while (body.size() < bodyBytes) body += "Body line of mail " + std::to_string(i) + " in " + tag + ".\r\n";
        if (i % 3 == 0) {
            std::string payload;
            for (int k = 0; k < 20 + i; ++k) payload += "attachment " + std::to_string(i) + " line\n";
            std::string b64;
            EncodeBase64(b64, reinterpret_cast<const std::uint8_t*>(payload.data()), static_cast<int>(payload.size()));
            const std::string name = "note" + std::to_string(i) + ".txt";
            e.attachments = name + ":" + std::to_string(payload.size());
            out += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(i) + "\"\r\n\r\n";
            out += "--b" + std::to_string(i) + "\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" + body;
            out += "--b" + std::to_string(i) + "\r\nContent-Type: text/plain; name=\"" + name +
                   "\"\r\nContent-Disposition: attachment; filename=\"" + name +
                   "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
            for (std::size_t p = 0; p < b64.size(); p += 76) out += b64.substr(p, 76) + "\r\n";
            out += "--b" + std::to_string(i) + "--\r\n";
        } else {
            out += "Content-Type: text/plain; charset=us-ascii\r\n\r\n" + body;
        }
        if (expected)
            expected->push_back(e);
    }
    return out;
}

/// Runs a shell command and returns its standard output; `ok` false when it failed.
inline std::string RunCommand(const std::string& command, bool* ok = nullptr)
{
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) {
        if (ok)
            *ok = false;
        return out;
    }
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    const int rc = ::pclose(p);
    if (ok)
        *ok = rc == 0;
    return out;
}

inline std::string Quote(const std::filesystem::path& p)
{
    std::string s = "'";
    for (char c : p.string()) s += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return s + "'";
}

/// The lines that the reader script `script` (below tests/save) prints for `args`, each split at its tabs;
/// `python` runs it.
inline std::vector<std::vector<std::string>> ReadScriptRows(const std::string& script, const std::string& args,
                                                            bool* ok, const std::string& python = "python3")
{
    const std::string path = std::string(VT_SOURCE_DIR) + "/tests/save/" + script;
    const std::string text = RunCommand(python + " " + Quote(path) + " " + args + " 2>&1", ok);
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::size_t start = 0;
        for (;;) {
            const std::size_t tab = line.find('\t', start);
            f.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        rows.push_back(std::move(f));
    }
    return rows;
}

/// The lines of read_outputs.py, split at tabs.
inline std::vector<std::vector<std::string>> ReadOutputs(const std::string& args, bool* ok)
{
    return ReadScriptRows("read_outputs.py", args, ok);
}

/// The frame's side of a save job, in memory: run state, mailboxes, tree, messages.
class CSaveBench {
public:
    TempDir dir{"vt-save"};
    CRunState runState;
    CRecordingTarget target;
    CMemoryTree tree;
    MailboxModel model;
    CSaveBench() { runState.m_strTempBaseFolder = FromFsPath(dir / "tmp"); std::filesystem::create_directories(dir / "tmp"); }

    /// Writes the mbox at `relPath` below the bench folder, indexes it and adds it to the tree.
    std::filesystem::path AddMbox(const std::string& relPath, const std::string& bytes, bool checked = true)
    {
        const auto path = dir.Write(relPath, bytes);
        MboxFileEntry entry;
        entry.pMboxFile = std::make_unique<CMboxFile>();
        entry.strPath = FromFsPath(path);
        ProcessBusyFlag().Set(1);
        entry.pMboxFile->OpenMailbox(entry.strPath);
        entry.pMboxFile->BuildMboxIndex();
        ProcessBusyFlag().Set(0);
        model.entries.push_back(std::move(entry));
        tree.AddMailbox(FromFsPath(path), static_cast<std::intptr_t>(model.entries.size()), true, checked);
        return path;
    }

    /// Writes the ".imm" mailbox at `relPath` below the bench folder with the files `attachments` (name, bytes)
    /// in its "Attachments" folder, indexes it and adds it to the tree.
    std::filesystem::path AddImm(const std::string& relPath, const std::string& bytes,
                                 const std::vector<std::pair<std::string, std::string>>& attachments)
    {
        const auto path = dir.Write(relPath, bytes);
        for (const auto& [name, content] : attachments)
            dir.Write((std::filesystem::path(relPath).parent_path() / "Attachments" / name).string(), content);
        MboxFileEntry entry;
        entry.pMboxFile = std::make_unique<CMboxFile>();
        entry.strPath = FromFsPath(path);
        entry.bIsImm = 1;
        entry.bHasAttachmentsFolder = 1;
        entry.pMboxFile->m_attachmentsFolder = FromFsPath(path.parent_path() / "Attachments") + kPathSeparator;
        ProcessBusyFlag().Set(1);
        entry.pMboxFile->OpenMailbox(entry.strPath);
        entry.pMboxFile->BuildImmIndex(entry.strPath);
        ProcessBusyFlag().Set(0);
        model.entries.push_back(std::move(entry));
        tree.AddMailbox(FromFsPath(path), static_cast<std::intptr_t>(model.entries.size()));
        return path;
    }

    SaveJobContext Context()
    {
        SaveJobContext ctx;
        ctx.runState = &runState;
        ctx.frame = &target;
        ctx.tree = &tree;
        ctx.model = &model;
        ctx.importThreads = 2;
        return ctx;
    }
};

/// Sessions over a settings file of the test's own, whose stores take `limits`: the factory is set while this
/// lives.
struct SessionSettings {
    std::wstring path;
    explicit SessionSettings(const std::filesystem::path& file, const pst::StoreLimits& limits = {})
        : path(FromFsPath(file))
    {
        CRdoSession::SetFactory([p = path, limits] {
            auto session = std::make_unique<rdo::RDOSession>(p);
            session->SetStoreLimits(limits);
            return session;
        });
    }
    ~SessionSettings() { CRdoSession::SetFactory(nullptr); }
    /// From now on, in each session made, the ExportToFile calls number `first` and `first + 1` fail: both
    /// attempts of one mail's export.
    void FailExports(int first)
    {
        CRdoSession::SetFactory([p = path, first] {
            auto s = std::make_unique<rdo::RDOSession>(p);
            auto exports = std::make_shared<int>(0);
            s->SetFailureHook([exports, first](std::string_view op) {
                if (op != "ExportToFile")
                    return false;
                ++*exports;
                return *exports == first || *exports == first + 1;
            });
            return s;
        });
    }
    std::unique_ptr<CRdoSession> Make() const
    {
        auto s = std::make_unique<CRdoSession>();
        s->CreateDispatch();
        return s;
    }
};

/// The save thread's options for `type` into `destination`; attaching uses the default profile, short pauses.
inline PstSaveOptions Options(const std::filesystem::path& destination, int type, bool hierarchy = false,
                              bool attach = false)
{
    PstSaveOptions o;
    o.destination = FromFsPath(destination) + kPathSeparator;
    o.saveType = type;
    o.hierarchy = hierarchy;
    o.attachToProfile = attach;
    o.profileName = rdo::kDefaultProfileName;
    o.attachPauseMs = 5;
    return o;
}

/// One save type of a table test: its name, the type and the mode of the reader script for its output.
struct SaveTypeCase {
    const char* name;
    int type;
    const char* readerMode;
};

inline void PrintTo(const SaveTypeCase& c, std::ostream* os) { *os << c.name; }

/// Saves the bench's checked folders as `type` into `out`, through the EML save or the save thread.
inline SaveTally SaveAs(CSaveBench& bench, const SessionSettings& settings, const std::filesystem::path& out, int type)
{
    std::filesystem::create_directories(out);
    if (type == SAVE_EML)
        return SaveEmlThreadProc(bench.Context(), EmlSaveOptions{FromFsPath(out), false});
    return SaveThreadProc(bench.Context(), Options(out, type), settings.Make());
}

/// A small tmpfs mounted at `path` (needs root); unmounted on destruction. `mounted` false when it cannot be.
struct TmpfsMount {
    std::filesystem::path path;
    bool mounted = false;
    TmpfsMount(std::filesystem::path at, const std::string& options) : path(std::move(at))
    {
        std::filesystem::create_directories(path);
        bool ok = false;
        RunCommand("mount -t tmpfs -o " + options + " tmpfs " + Quote(path) + " 2>/dev/null", &ok);
        mounted = ok;
    }
    ~TmpfsMount()
    {
        if (mounted)
            RunCommand("umount " + Quote(path) + " 2>/dev/null");
    }
};

}  // namespace vt::test
