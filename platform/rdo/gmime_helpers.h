// Values read out of GMime's objects for the import: header values, dates, MIME types, an object's own
// bytes, and the parse of a stream. Any thread, one object on one thread at a time.
#pragma once

#include <gmime/gmime.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vt::rdo {

/// A nullable C string of GMime (UTF-8) as UTF-16; empty for null.
std::u16string CStrToU16(const char* s);

/// A date of GMime as a FILETIME; none for null.
std::optional<std::int64_t> FileTimeOf(GDateTime* dt);

/// The FILETIME of a date text: read as the MIME reader reads it (so that the mail list, the preview and the
/// item show one time), else as GMime reads it; none when neither can.
std::optional<std::int64_t> FileTimeOfDateText(const std::string& text);

/// The value of the first header field `name` of `obj`, without the white space at its ends; empty when none.
std::string HeaderValue(GMimeObject* obj, const char* name);

/// A MIME object written out as it stands (headers and content).
std::string SerializeObject(GMimeObject* obj);

/// The lower-case MIME type of `obj`; "application/octet-stream" when it has none.
std::string MimeTypeOf(GMimeObject* obj);

/// The message GMime parses from `stream` (which it keeps reading from); null when it finds none. The caller
/// owns the result.
GMimeMessage* ParseMessage(GMimeStream* stream);

}  // namespace vt::rdo
