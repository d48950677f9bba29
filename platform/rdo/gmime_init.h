// One-time start-up of the GMime library for the mail importer.
#pragma once

namespace vt::rdo {

/// Any thread: initialises GMime the first time it is called; later calls do nothing. GMime stays
/// initialised until the process ends (its init is reference-counted, and other modules may share it).
void EnsureGMimeInit();

}  // namespace vt::rdo
