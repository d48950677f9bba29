// The ribbon's "Recovery Snapshots" commands: a scan saved as a snapshot file, and loaded again without a scan.
#pragma once

#include <string>

namespace vt {

class CMainFrame;

inline constexpr const wchar_t* kSnapshotFilter = L".VelmoraTidewell Files (*.TDWSNAP)|*TDWSNAP";
inline constexpr const wchar_t* kSnapshotExtension = L"TDWSNAP";
inline constexpr const wchar_t* kMsgSelectFileToRecover = L"Please select file to recover data.";
inline constexpr const wchar_t* kLogSnapshotSaving = L" file is saving for Snapshot.    ";
inline constexpr const wchar_t* kLogLoadingSnapshot = L"Loading Snapshot. ";
inline constexpr const wchar_t* kMsgLoadingSnapshotCompleted = L"Loading snapshot process completed.";

/// The local time as the snapshot's log line shows it: "Dec-14-2026(09-30-05-AM)". UI thread only.
std::wstring SnapshotTimeText();

/// UI thread only, while no job runs. Asks for a file and writes every entry of the frame's model to it.
void SaveSnapshot(CMainFrame& frame);
/// UI thread only, while no job runs. Asks for a file, resets the scan state and rebuilds the tree, the entries
/// and the readers from the file's offsets without reading the mailboxes. A damaged file is refused as a whole
/// (no record of it is kept): the tree stays empty, a log line and a message name the file and the first bad
/// record.
void LoadSnapshot(CMainFrame& frame);

}  // namespace vt
