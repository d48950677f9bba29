// Initialisation of the GMime library for the whole process: the one start-up of the MIME reader, the import
// and the preview.
#pragma once

namespace vt {

/// Any thread: makes sure GMime is initialised (once per process); later calls do nothing. The mail objects, the
/// import and the preview call it themselves. GMime counts its initialisations in a plain counter and sets up its
/// locks inside g_mime_init, so every user goes through this one guard and g_mime_init never runs twice at once.
///
/// GMime and threads, as the program relies on it: after g_mime_init, independent messages may be parsed and
/// read on different threads at once. The type registry, the charset tables and the default parser and
/// format options are set up by g_mime_init and only read afterwards; the iconv descriptor cache and the
/// charset name cache take their own locks, and a cached descriptor in use is never handed to a second
/// caller. Not safe: g_mime_init or g_mime_shutdown racing with each other, changing the default options
/// (g_mime_parser_options_get_default, g_mime_format_options_get_default) while others parse, and sharing
/// one GMime object between threads without a lock (objects have none, and even reading one may fill its
/// caches, e.g. the decoded value of a header).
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
