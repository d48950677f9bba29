// What the ribbon's file commands (log, HTML report, snapshot) share: asking where to save, a log line, and
// telling the user that writing the file failed.
#pragma once

#include <string>

class wxWindow;

namespace vt {

class CMainFrame;

/// UI thread only. The save dialog for `filter`, adding `defaultExt` to a name without one and asking before an
/// existing file is replaced, owned by `owner` (null: no owner, the system's own title). The chosen path, or an
/// empty text when the user cancelled.
std::wstring AskForFileToSave(const wchar_t* filter, const wchar_t* defaultExt, wxWindow* owner = nullptr);

/// UI thread only. Adds `line` to the frame's log list.
void AppendLogLine(CMainFrame& frame, const std::wstring& line);

/// UI thread only. Tells the user that a file command failed: with `toLog`, `text` as a line of the log list,
/// then an information box of `frame` with its first 1,024 characters (a system's reason may be long).
void ShowFileFailure(CMainFrame& frame, const std::wstring& text, bool toLog = false);

}  // namespace vt
