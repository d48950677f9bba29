// The attachment list of a parsed mail message and its entries.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vt {

/// One attachment of a mail (a body part that is not one of the two bodies). Any thread; not shared.
class CCdoBodyPart {
public:
    struct Ref;
    explicit CCdoBodyPart(std::shared_ptr<const Ref> ref);
    /// The attachment's file name (Content-Disposition "filename", else Content-Type "name"), decoded; empty when
    /// it has none.
    std::wstring FileName() const;

private:
    std::shared_ptr<const Ref> m_ref;
};

/// The attachments of a message as a collection: Count, Item(1..Count), DeleteAll (in memory only).
class CCdoBodyParts {
public:
    CCdoBodyParts() = default;
    explicit CCdoBodyParts(std::vector<std::shared_ptr<const CCdoBodyPart::Ref>> items);
    int Count() const;
    /// The attachment at `index` (1 to Count). Throws CCdoError for any other index.
    CCdoBodyPart Item(int index) const;
    /// Empties this list; the message and its file are not changed.
    void DeleteAll();

private:
    std::vector<std::shared_ptr<const CCdoBodyPart::Ref>> m_items;
};

}  // namespace vt
