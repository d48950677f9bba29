// One-time start-up of the GMime library for the mail importer, and what of GMime may run on several threads.
#pragma once

namespace vt::rdo {

/// Any thread: makes sure GMime is initialised; later calls do nothing. This goes through the one
/// process-wide guard of the MIME reader (vt::EnsureGMimeInitialised), so that the importer and the reader
/// never run g_mime_init at the same time: GMime counts its initialisations in a plain counter and sets up
/// its locks inside g_mime_init. GMime stays initialised until the process ends.
///
/// GMime and threads, as the importer relies on it: after g_mime_init, independent messages may be parsed and
/// read on different threads at once. The type registry, the charset tables and the default parser and
/// format options are set up by g_mime_init and only read afterwards; the iconv descriptor cache and the
/// charset name cache take their own locks, and a cached descriptor in use is never handed to a second
/// caller. Not safe: g_mime_init or g_mime_shutdown racing with each other, changing the default options
/// (g_mime_parser_options_get_default, g_mime_format_options_get_default) while others parse, and sharing
/// one GMime object between threads without a lock (objects have none, and even reading one may fill its
/// caches, e.g. the decoded value of a header).
void EnsureGMimeInit();

}  // namespace vt::rdo
