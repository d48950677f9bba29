// How many files the process may hold open at once: every scanned mailbox stays open until the next scan.
#pragma once

namespace vt {

/// Raises the process's limit of open files to the most the system allows it (a scan of tens of thousands of
/// mailboxes keeps each one open). Returns the limit now in force, 0 when it cannot be read. Call at start-up,
/// before any worker runs.
unsigned long RaiseOpenFileLimit();

}  // namespace vt
