// The top-level header block of a raw mail: its fields with their raw values, and where the body starts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vt {

/// The header fields of a mail in order. A leading mbox "From " line is skipped; the block ends at the first empty
/// line, or at the first line that is neither a field nor a continuation (that line starts the body).
class CHeaderBlock {
public:
    struct Field {
        std::string name;
        std::string value;   ///< raw: folded lines kept, without the final line break
    };

    /// Splits `mail`; false when its first line is no header field (then it is no mail).
    bool Parse(std::string_view mail);

    /// The raw value of the first field named `name` (any case), or null.
    const std::string* Find(std::string_view name) const;
    const std::vector<Field>& Fields() const { return m_fields; }
    /// Offset of the body in the parsed text (its length when there is none).
    std::size_t BodyOffset() const { return m_bodyOffset; }

private:
    std::vector<Field> m_fields;
    std::size_t m_bodyOffset = 0;
};

/// True when `a` and `b` are equal but for ASCII case.
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace vt
