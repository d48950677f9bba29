// Values read out of GMime's objects for the import: header values, dates, MIME types, the text of a part,
// an object's own bytes, and the parse of a stream. Any thread, one object on one thread at a time.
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

/// The value of the first header field `name` of `obj`, without the white space at its ends; empty when none.
std::string HeaderValue(GMimeObject* obj, const char* name);

/// The text of a part in UTF-8, US-ASCII or ISO-8859-1 whose bytes need no conversion table, decoded straight
/// into UTF-16; the same text as GMime's conversion to UTF-8 gives. False for other charsets and for bytes
/// that GMime would change (it drops invalid sequences, and its C string ends at a zero byte); those go
/// through GMime.
bool DecodeUnconvertedText(const char* charset, GMimePart* part, std::u16string& out);

/// A MIME object written out as it stands (headers and content).
std::string SerializeObject(GMimeObject* obj);

/// The lower-case MIME type of `obj`; "application/octet-stream" when it has none.
std::string MimeTypeOf(GMimeObject* obj);

/// The message GMime parses from `stream` (which it keeps reading from); null when it finds none. The caller
/// owns the result.
GMimeMessage* ParseMessage(GMimeStream* stream);

}  // namespace vt::rdo
