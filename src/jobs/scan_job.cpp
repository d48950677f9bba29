#include "jobs/scan_job.h"

#include "jobs/job_messages.h"
#include "jobs/job_texts.h"
#include "mailbox/mbox_file.h"
#include "os/busy_flag.h"
#include "os/escaped_error.h"
#include "os/file_system.h"
#include "os/system_error_text.h"
#include "os/text_convert.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace vt {

namespace {

constexpr int kFileItemImage = 1;
constexpr int kFolderItemImage = 0;

bool EndsWithImm(const std::wstring& path)
{
    static const std::wstring imm = L".imm";
    if (path.size() < imm.size())
        return path == imm;
    return path.compare(path.size() - imm.size(), imm.size(), imm) == 0;
}

std::wstring Replace(std::wstring format, const std::wstring& text)
{
    const auto at = format.find(L"%s");
    if (at != std::wstring::npos)
        format.replace(at, 2, text);
    return format;
}

/// A mailbox of at least this many bytes is indexed with its own progress; smaller ones take well under a
/// millisecond each.
constexpr std::uint64_t kLargeMailbox = 1u << 20;
/// How often the scan hands its batch of items to the window.
constexpr auto kHandOverInterval = std::chrono::milliseconds(40);
/// How often the log lines and the progress bar are brought up to date: each update of the log list repaints
/// its scroll bar and with it the frame around it.
constexpr auto kLineInterval = std::chrono::milliseconds(200);
/// Most files in one hand-over: the window measures every new item's text (a tenth of a millisecond each), and
/// one hand-over should keep it from its other work for a few dozen milliseconds at most.
constexpr std::size_t kMaxBatchFiles = 150;

/// The scan's items and log lines waiting for the window, handed over in mail-box order.
class CScanHandOver {
public:
    CScanHandOver(const JobContext& site, std::size_t files) : m_site(site), m_files(files) {}

    void AddLine(std::wstring line) { m_lines.push_back(std::move(line)); }
    /// The file's items, then `line`.
    void Add(IFolderTreePort::FileItems items, std::wstring line)
    {
        m_items.push_back(std::move(items));
        AddLine(std::move(line));
    }
    /// The items handed over last, with their file item filled in (for the folder item still to come).
    IFolderTreePort::FileItems TakeLastItems()
    {
        IFolderTreePort::FileItems items = std::move(m_lastItems);
        items.withFolder = false;
        return items;
    }
    /// One more file is done: the batch goes when it has waited long enough. The bar shows the share of files done.
    void FileDone()
    {
        ++m_done;
        if (m_items.size() >= kMaxBatchFiles || Clock::now() - m_last >= kHandOverInterval)
            Flush(Clock::now() - m_lastLines >= kLineInterval);
    }
    /// Hands over the items, and with `withLines` the log lines and the progress too.
    void Flush(bool withLines = true)
    {
        if (!m_items.empty()) {
            m_site.tree->InsertFileItems(m_items);
            m_lastItems = std::move(m_items.back());
            m_items.clear();
        }
        if (withLines) {
            if (!m_lines.empty()) {
                SendLogLines(m_site.frame, m_lines);
                m_lines.clear();
            }
            if (m_files > 0 && m_done > m_reported) {
                m_reported = m_done;
                SendProgressPos(m_site.frame, static_cast<std::int32_t>(m_done * 1000 / m_files));
            }
            m_lastLines = Clock::now();
        }
        m_last = Clock::now();  // the interval counts from the end of a hand-over, which waits for the UI thread
    }

private:
    using Clock = std::chrono::steady_clock;
    const JobContext& m_site;
    const std::size_t m_files;
    std::size_t m_done = 0;
    std::size_t m_reported = 0;
    Clock::time_point m_last = Clock::now();
    Clock::time_point m_lastLines = Clock::now();
    std::vector<IFolderTreePort::FileItems> m_items;
    IFolderTreePort::FileItems m_lastItems;
    std::vector<std::wstring> m_lines;
};

}  // namespace

MboxFileEntry MakeMboxFileEntry(const std::wstring& path)
{
    MboxFileEntry entry;
    entry.pMboxFile = std::make_unique<CMboxFile>();
    entry.strPath = path;
    if (EndsWithImm(path)) {
        entry.bIsImm = 1;
        const auto sep = path.find_last_of(kPathSeparator);
        const std::wstring folder = sep == std::wstring::npos ? std::wstring() : path.substr(0, sep + 1);
        entry.pMboxFile->m_attachmentsFolder = folder + L"Attachments" + kPathSeparator;
        entry.bHasAttachmentsFolder = FolderExists(entry.pMboxFile->m_attachmentsFolder) ? 1 : 0;
    }
    return entry;
}

std::wstring FolderItemText(const std::wstring& path, std::size_t mailCount)
{
    return GetFileNameFromPath(path) + L"(" + std::to_wstring(static_cast<unsigned long long>(mailCount)) + L")";
}

namespace {

/// Scans every file of `paths` into the model and the tree. `indexing` is the reader whose index is being built
/// meanwhile (null between files); `inHand` the path of the file the scan is on.
void ScanFiles(const JobContext& site, const std::vector<std::wstring>& paths, CScanHandOver& handOver,
               CMboxFile*& indexing, std::wstring& inHand)
{
    MailboxModel& model = *site.model;
    for (const std::wstring& path : paths) {
        inHand = path;
        ++model.fileCount;
        IFolderTreePort::FileItems items;
        items.fileText = path;
        items.fileImage = kFileItemImage;
        items.data = model.fileCount;

        MboxFileEntry entry = MakeMboxFileEntry(path);
        CMboxFile* reader = entry.pMboxFile.get();
        const bool imm = entry.bIsImm == 1;
        model.entries.push_back(std::move(entry));

        ClearLastSystemError();
        if (reader->OpenMailbox(path) != 1) {
            // The file item stays without a folder; the entry keeps the numbering. The log says why.
            handOver.Add(std::move(items), path + kLogCannotBeOpened + LastSystemErrorText());
            handOver.FileDone();
            continue;
        }
        if (reader->GetLength() >= kLargeMailbox) {
            // Its index takes a while: its file item shows meanwhile, and the index drives the progress bar.
            handOver.Add(std::move(items), kLogProcessingFile + path);
            handOver.Flush();
            items = handOver.TakeLastItems();
            reader->m_hNotifyWnd = site.frame;
        } else {
            handOver.AddLine(kLogProcessingFile + path);
        }
        indexing = reader;
        if (imm)
            reader->BuildImmIndex(path);
        else
            reader->BuildMboxIndex();
        indexing = nullptr;
        reader->m_hNotifyWnd = site.frame;
        reader->CloseUntilUsed();  // the listing, the preview and the save open it again
        const std::size_t count = MailCount(*reader);
        items.withFolder = true;
        items.folderText = FolderItemText(path, count);
        items.folderImage = kFolderItemImage;
        handOver.Add(std::move(items),
                     Replace(kLogTotalMailsFormat, std::to_wstring(static_cast<unsigned long long>(count))));
        handOver.FileDone();
    }
    handOver.Flush();
}

}  // namespace

void RunScanJob(const JobContext& site, std::vector<std::wstring>& paths)
{
    std::wstring closing = kMsgScanCompleted;
    // The tree items and log lines of small files are handed to the window in batches, a few dozen times a
    // second: a hand-over per item and line made the UI thread lay the whole tree out again for every file.
    std::optional<CScanHandOver> handOver;
    CMboxFile* indexing = nullptr;
    std::wstring inHand;
    try {
        handOver.emplace(site, paths.size());
        ScanFiles(site, paths, *handOver, indexing, inHand);
    } catch (...) {
        // An unexpected error (no memory, say) ends the scan: the files before stay as scanned, the file in hand
        // keeps its item and entry but no folder item and no half-built index, so that nothing lists or saves a
        // part of it, and the closing message says so instead of the usual one.
        if (indexing)
            indexing->m_offsets.clear();
        closing = UnexpectedEndLine(L"scan", inHand, 0, CurrentErrorReason());
        try {
            if (handOver)
                handOver->Flush();  // the items and lines of the files done
        } catch (...) {
        }
    }
    paths.clear();
    SendShowProgress(site.frame, false);
    ProcessBusyFlag().Set(0);
    SendLogLine(site.frame, closing);
    SendJobMessage(site.frame, closing);
}

}  // namespace vt
