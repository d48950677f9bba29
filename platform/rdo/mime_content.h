// The content of a MIME leaf part with its transfer encoding undone, read straight from the mail's memory.
#pragma once

#include "pst/pst_file.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

typedef struct _GMimePart GMimePart;

namespace vt::rdo {

/// Any thread (one part on one thread at a time). The content of `part` with its transfer encoding
/// (base64, quoted-printable, uuencode) undone; other encodings give the bytes as they are. Content that
/// the parser left in memory is decoded in one pass without GMime streams; the result is byte for byte
/// what GMime's own decoding filters give.
std::string DecodePartContent(GMimePart* part);

/// Any thread (one part on one thread at a time). The same content as DecodePartContent, handed to `sink` in
/// pieces: content held in memory in one piece, content read from a file in pieces of at most 64 KiB, so that
/// a large part is never held twice. Stops when `sink` returns false.
void ReadPartContent(GMimePart* part, const std::function<bool(std::string_view)>& sink);

/// Any thread. True for a part whose content the parser left in the mail file (not in memory), whose encoding is
/// decoded in pieces, and whose decoded size may exceed `minimum` (by its upper bound): content worth leaving there.
bool ReadableInPiecesFromFile(GMimePart* part, std::uint64_t minimum);

/// Any thread. For a part whose content the parser left in the mail file (not in memory) and that decodes to
/// more than `minimum` bytes: the decoded content as an attachment's bytes that are read from the file again,
/// through the decoder, in pieces each time they are written (the part is kept alive by it); null otherwise.
/// Finds the decoded size with one pass over the content.
std::shared_ptr<const pst::AttachmentContent> ContentLeftInFile(GMimePart* part, std::uint64_t minimum);

/// Any thread. An upper bound of the size of the decoded content of `part` (0 when unknown), for reserving.
std::size_t DecodedSizeBound(GMimePart* part);

/// Any thread. Appends the bytes of base64 text to `out` the way GMime decodes it: characters outside the
/// alphabet are skipped, the first "=" ends the data (a quartet cut short by it still gives its whole
/// bytes), and an incomplete quartet at the end gives nothing.
void AppendBase64Decoded(std::string_view text, std::string& out);

}  // namespace vt::rdo
