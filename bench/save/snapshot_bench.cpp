// Snapshot and report benchmark: saves and loads a snapshot of 1,000,000 offsets, and writes the HTML report
// of a 100,000-row mail grid from the grid's own table (no window needed). Prints the time of each step.
// Usage: snapshot-bench [offsets] [rows] [folder]
#include "app/mail_grid_report_rows.h"
#include "app/mail_grid_table.h"
#include "os/binary_file.h"
#include "os/file_system.h"
#include "save/html_report.h"
#include "save/snapshot_file.h"

#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Gives the wall time from `since` to now in seconds, on the steady clock so clock adjustments do
// not skew a step.
double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Gives the length of the file at `path`, or 0 when it cannot be opened, so a missing file prints
// as 0 MB rather than stopping the run.
std::uint64_t FileSize(const std::wstring& path)
{
    vt::CBinaryFile file;
    return file.OpenRead(path) ? file.GetLengthWhenOpened() : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::size_t offsetCount = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    const std::size_t rowCount = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 100000;
    // Each byte of the argument becomes one wide character, and a trailing separator is added so
    // file names can be appended directly.
    const std::wstring folder = argc > 3 ? vt::WithTrailingSeparator(std::wstring(argv[3], argv[3] + std::strlen(argv[3])))
                                         : vt::SystemTempFolder();
    wxInitializer wx;  // strings and the grid table only; no display
    const std::wstring snapshot = folder + L"snapshot-bench.TDWSNAP";
    const std::wstring report = folder + L"snapshot-bench.html";

    // Four mailboxes share the offsets, the way a scan of several files leaves them.
    const std::size_t files = 4;
    std::vector<std::vector<std::uint64_t>> indexes(files);
    std::uint64_t at = 0;
    for (std::size_t i = 0; i < offsetCount; ++i) {
        // Splits the offsets into four contiguous runs: with 1,000,000 offsets, i from 0 to
        // 249,999 lands in index 0 and i = 250,000 starts index 1.
        auto& index = indexes[i * files / offsetCount];
        // Each mailbox's offsets start again from 0 and rise, like positions within its own file.
        if (index.empty())
            at = 0;
        index.push_back(at);
        // Steps range from 1800 to 41,799 bytes; for i = 1 the step is 1800 + 7919 = 9719.
        at += 1800 + (i * 7919) % 40000;  // mails of 2 to 40 KiB
    }

    auto start = Clock::now();
    vt::CSnapshotWriter writer;
    if (!writer.Create(snapshot)) {
        std::fprintf(stderr, "snapshot-bench: cannot create the snapshot file\n");
        return 1;
    }
    // The count goes before the records; the load check below expects exactly this many records
    // back.
    writer.WriteFileCount(static_cast<std::uint32_t>(files));
    for (std::size_t f = 0; f < files; ++f)
        writer.WriteRecord(L"/home/user/mail/archive-" + std::to_wstring(f) + L".mbox", 0, 0, indexes[f]);
    // A failed Close counts as a failed save, and its time is part of the save time.
    if (!writer.Close()) {
        std::fprintf(stderr, "snapshot-bench: writing failed\n");
        return 1;
    }
    const double saveSeconds = Seconds(start);
    const std::uint64_t snapshotBytes = FileSize(snapshot);

    start = Clock::now();
    std::vector<vt::SnapshotRecord> records;
    std::wstring reason;
    // A result other than 1 or a different record count stops the run before any timing is
    // printed.
    if (vt::LoadSnapshotFile(snapshot, records, reason) != 1 || records.size() != files) {
        std::fprintf(stderr, "snapshot-bench: the snapshot did not load\n");
        return 1;
    }
    const double loadSeconds = Seconds(start);
    std::size_t loaded = 0;
    for (const auto& r : records)
        loaded += r.offsets.size();

    // The table is deleted by hand once the report's size has been read.
    auto* table = new vt::CMailGridTable;  // what the grid owns; here without a grid
    for (std::size_t i = 0; i < rowCount; ++i) {
        vt::MailGridRow row;
        row.cells[0] = std::to_wstring(i + 1);
        row.cells[1] = L"Email";
        row.cells[2] = i % 5 == 0 ? L"Yes" : L"";
        row.cells[3] = L"recipient" + std::to_wstring(i % 97) + L"@example.org";
        row.cells[4] = L"Sender Name <sender" + std::to_wstring(i % 389) + L"@example.org>";
        row.cells[5] = L"Re: quarterly figures & plans for week " + std::to_wstring(i % 52);
        row.cells[6] = L"12/14/2026 09:30:05";
        row.data = static_cast<vt::LPARAM>(i);
        table->AddRow(std::move(row));
    }
    // Sorting happens before the clock starts, so the report time covers only building the rows
    // and writing the file.
    table->SortBy(4, true);  // the report follows the shown order
    start = Clock::now();
    const vt::CMailGridReportRows rows(*table);
    const vt::TextFileResult written = vt::WriteHtmlReport(report, rows);
    const double reportSeconds = Seconds(start);
    if (written.status != vt::TextFileStatus::Written) {
        std::fprintf(stderr, "snapshot-bench: the report was not written\n");
        return 1;
    }
    const std::uint64_t reportBytes = FileSize(report);
    delete table;

    // Sizes here are in decimal megabytes (1e6 bytes).
    std::printf("snapshot save: %zu offsets in %zu records, %.1f MB, %.3f s (%.0f MB/s)\n", offsetCount, files,
                snapshotBytes / 1e6, saveSeconds, snapshotBytes / 1e6 / saveSeconds);
    std::printf("snapshot load: %zu offsets, %.3f s (%.0f MB/s)\n", loaded, loadSeconds,
                snapshotBytes / 1e6 / loadSeconds);
    std::printf("html report:   %zu rows, %.1f MB, %.3f s (%.0f rows/s)\n", rowCount, reportBytes / 1e6,
                reportSeconds, rowCount / reportSeconds);
    // Both files are removed only on success; the early returns leave them in the folder.
    vt::DeleteFileAt(snapshot);
    vt::DeleteFileAt(report);
    return 0;
}
