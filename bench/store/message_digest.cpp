/*
 * Folds an imported message into one 64-bit FNV-1a value by feeding its property bags, recipients
 * and attachments, in stored order, through a byte-wise hash. Each variable-length piece is
 * preceded by its count or size.
 */
#include "message_digest.h"

#include <string>
#include <variant>
#include <vector>

namespace {

// Holds the running FNV-1a state; each helper feeds bytes in call order, so the order of the calls
// is part of the digest.
class CDigest {
public:
    void Bytes(const void* data, std::size_t size)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            m_hash ^= p[i];
            m_hash *= 0x100000001b3ULL;
        }
    }
    // Hashes the value's 8 bytes in host byte order, so digests agree only between machines of the
    // same endianness.
    void Number(std::uint64_t v) { Bytes(&v, sizeof v); }
    void Text(const std::u16string& s)
    {
        // The length prefix keeps neighbours apart: "ab" then "c" hashes differently from "a" then
        // "bc".
        Number(s.size());
        Bytes(s.data(), s.size() * sizeof(char16_t));
    }
    void Bag(const vt::pst::PropertyBag& bag)
    {
        Number(bag.All().size());
        for (const vt::pst::Property& p : bag.All()) {
            Number(p.id);
            Number(static_cast<std::uint16_t>(p.type));
            // The variant index separates alternatives whose bytes could coincide; alternatives
            // not handled below add only this index.
            Number(p.value.index());
            if (p.named) {
                Number(p.named->lid);
                Bytes(p.named->guid.data(), p.named->guid.size());
                Text(p.named->name);
            }
            if (const auto* i = std::get_if<std::int64_t>(&p.value)) {
                Number(static_cast<std::uint64_t>(*i));
            } else if (const auto* u = std::get_if<std::u16string>(&p.value)) {
                Text(*u);
            } else if (const auto* b = std::get_if<std::string>(&p.value)) {
                Number(b->size());
                Bytes(b->data(), b->size());
            } else if (const auto* m = std::get_if<std::vector<std::u16string>>(&p.value)) {
                Number(m->size());
                for (const std::u16string& s : *m)
                    Text(s);
            }
        }
    }
    void Message(const vt::pst::MessageData& m)
    {
        Bag(m.props);
        Number(m.recipients.size());
        for (const vt::pst::RecipientData& r : m.recipients)
            Bag(r.props);
        Number(m.attachments.size());
        for (const vt::pst::AttachmentData& a : m.attachments) {
            Bag(a.props);
            Number(a.DataSize());
            a.ReadData([&](std::string_view piece) {
                Bytes(piece.data(), piece.size());
                return true;
            });
            // The flag keeps an attachment without an embedded message distinct from one whose
            // embedded message is hashed next.
            Number(a.embedded ? 1 : 0);
            if (a.embedded)
                Message(*a.embedded);
        }
    }
    std::uint64_t Value() const { return m_hash; }

private:
    std::uint64_t m_hash = 0xcbf29ce484222325ULL;
};

}  // namespace

std::uint64_t MessageDigest(const vt::pst::MessageData& message)
{
    CDigest d;
    d.Message(message);
    return d.Value();
}
