// The Save command: its refusals, the "Save output" dialog, the session and the start of the save job.
#pragma once

namespace vt {

class CMainFrame;

/// The Save command of `frame`. UI thread only.
void RunSaveCommand(CMainFrame& frame);

}  // namespace vt
