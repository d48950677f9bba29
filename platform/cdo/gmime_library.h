// Initialisation of the GMime library for the whole process.
#pragma once

namespace vt {

/// Makes sure GMime is initialised (once per process; any thread). The mail objects call it themselves.
void EnsureGMimeInitialised();

/// Holds GMime initialised for its lifetime (the application keeps one from start-up to exit).
/// GMime counts its initialisations, so a scope and the once-guard above nest. UI thread only.
class CGMimeScope {
public:
    CGMimeScope();
    ~CGMimeScope();
    CGMimeScope(const CGMimeScope&) = delete;
    CGMimeScope& operator=(const CGMimeScope&) = delete;
};

}  // namespace vt
