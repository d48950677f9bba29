// Letting a helper thread give way to the UI thread and the job's own thread when the processor is busy.
#pragma once

namespace vt {

/// Lowers the calling thread's scheduling priority a little (below normal), for threads that only work ahead of
/// another: when the machine is loaded they wait first, so the UI thread keeps answering. Does nothing where the
/// system offers no per-thread priority. The calling thread only; not for the UI thread.
void LowerThisThreadPriority();

}  // namespace vt
