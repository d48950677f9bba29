/*
 * Queues log lines in a serial queue whose callback sends each batch of waiting lines to the
 * target with SendLogLines; Flush drains that queue.
 */
#include "save/log_relay.h"

#include "jobs/job_messages.h"

#include <chrono>
#include <utility>

namespace vt {

CLogRelay::CLogRelay(CMessageTarget* target)
    : m_lines(
          1024, 16, [target](std::vector<std::wstring>& lines) { SendLogLines(target, lines); },
          std::chrono::milliseconds(20))
{
}

void CLogRelay::Add(std::wstring line)
{
    m_lines.Push(std::move(line));
}

void CLogRelay::Flush()
{
    m_lines.Drain();
}

}  // namespace vt
