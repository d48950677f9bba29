// A small writer of multipart/mixed mails: header fields, parts, encoded words, quoted-printable, dates, boundaries.
#pragma once

#include "cdo/local_time.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vt {

/// "=?utf-8?B?" + base64 of the UTF-8 bytes of `text` + "?=", as one word however long.
std::string MakeEncodedWord(std::wstring_view text);

/// `value` + "; " + `name` + "=\"" + `parameter` + "\"".
std::string WithParameter(std::string_view value, std::string_view name, std::string_view parameter);

/// Quoted-printable form of `content` (RFC 2045): '=' and bytes outside '!'..'~' as =XX, blanks and tabs kept
/// except at the end of the content or of a line, CR and LF kept as line breaks, a lone "." line as =2E, and
/// soft breaks ("=" CR LF) keeping every line at 76 characters at most, after the line's last blank when it has one.
std::string EncodeQuotedPrintable(std::string_view content);

/// "Tue, 5 Mar 2013 09:07:03 +0100": the local time with its offset from UTC (RFC 5322).
std::string FormatMailDate(const CivilTime& local);

/// A new boundary "__=_Part_Boundary_NNN_XXXXXX.YYYYYY": NNN counts the boundaries of the process from 001 to 009
/// and then from 001 again; XXXXXX and YYYYYY are pseudo-random numbers from 0 to 32767. Any thread.
std::string MakeBoundary();

/// Writes one multipart/mixed mail through a sink, piece by piece (content is handed over in pieces of any
/// size). Every line ends with CR LF. A sink that fails makes every later call fail.
class CMimeComposer {
public:
    using Field = std::pair<std::string, std::string>;
    /// `sink` receives the bytes in order; it returns false when it cannot take them.
    explicit CMimeComposer(std::function<bool(std::string_view)> sink);

    /// One header field of the mail ("Name: value" CR LF); the value is written as it is.
    bool AddHeaderField(std::string_view name, std::string_view value);
    /// Ends the mail's header: the Content-Type field with the boundary, and the empty line.
    bool EndHeader(const std::string& boundary);
    /// Starts a part: the delimiter line, the part's fields and the empty line.
    bool BeginPart(const std::vector<Field>& fields);
    /// Appends bytes of the current part's (already encoded) content.
    bool WriteContent(std::string_view bytes);
    /// Ends the current part (the CR LF before the next delimiter line).
    bool EndPart();
    /// Writes the closing delimiter line and flushes.
    bool Finish();

private:
    bool Put(std::string_view bytes);
    bool Flush();

    std::function<bool(std::string_view)> m_sink;
    std::string m_boundary;
    std::string m_buffer;
    bool m_ok = true;
};

}  // namespace vt
