/*
 * Turns a save job's log and progress calls into messages to the frame window. When a relay is
 * set, log lines go through it, and it is flushed before the progress bar is shown or the closing
 * message appears, so both come after the earlier lines. It also limits how often progress is sent
 * and picks a default import-thread count.
 */
#include "save/save_context.h"

#include "jobs/run_state.h"
#include "jobs/job_messages.h"
#include "mailbox/mbox_file.h"
#include "os/user_messages.h"
#include "save/log_relay.h"

#include <algorithm>
#include <thread>

namespace vt {

void SaveJobContext::Log(const std::wstring& line) const
{
    if (logRelay) {
        logRelay->Add(line);
        return;
    }
    SendLogLine(frame, line);
}

void SaveJobContext::SetProgressRange(std::int64_t count) const
{
    // Counts above INT32_MAX are clamped, because the range travels as a 32-bit message parameter.
    const auto upper = static_cast<std::int32_t>(std::min<std::int64_t>(count, INT32_MAX));
    SendMessageTo(frame, WM_SET_PROGRESS_RANGE, 0, upper);
}

void SaveJobContext::SetProgressPos(std::int64_t pos) const
{
    const auto p = static_cast<std::int32_t>(std::min<std::int64_t>(pos, INT32_MAX));
    SendMessageTo(frame, WM_SET_PROGRESS_POS, static_cast<WPARAM>(static_cast<std::uint32_t>(p)));
}

void SaveJobContext::ShowProgress(bool show) const
{
    if (logRelay)
        logRelay->Flush();
    SendShowProgress(frame, show);
}

void SaveJobContext::ShowMessage(const std::wstring& text) const
{
    if (logRelay)
        logRelay->Flush();
    SendJobMessage(frame, text);
}

bool SaveJobContext::IsRunning() const
{
    return runState && runState->IsProcessRunning() != 0;
}

CProgressStepper::CProgressStepper(const SaveJobContext& ctx, std::int64_t count)
    : m_ctx(ctx), m_count(count), m_step(std::max<std::int64_t>(1, count / 1000))
{
    m_ctx.SetProgressRange(count);
}

void CProgressStepper::At(std::int64_t pos)
{
    if (pos - m_lastSent >= m_step) {
        m_ctx.SetProgressPos(pos);
        m_lastSent = pos;
    }
}

void CProgressStepper::Finish()
{
    m_ctx.SetProgressPos(m_count);
    m_lastSent = m_count;
}

unsigned DefaultImportThreads()
{
    // The committing thread keeps a core and another is left for the system's work on the temporary files.
    const unsigned cores = std::max(3u, std::thread::hardware_concurrency());
    // With 8 cores this gives 8 - 2 = 6. With 2 cores, or 0 when the count is unknown, the floor
    // of 3 leaves 1.
    return std::min(cores - 2, 6u);
}

}  // namespace vt
