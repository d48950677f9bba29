// Heap-on-node and B-tree-on-heap.
#include "pst_heap.h"

#include "pst_bytes.h"
#include "pst_layout.h"

#include <algorithm>

namespace vt::pst {

using namespace layout;

namespace {

constexpr std::uint32_t MakeHid(std::size_t block, std::size_t index)
{
    return static_cast<std::uint32_t>((block << 16) | ((index + 1) << 5));
}

std::uint8_t FillLevel(std::size_t freeBytes)
{
    static const std::size_t kLimits[] = {3584, 2560, 2048, 1792, 1536, 1280, 1024, 768,
                                          512,  256,  128,  64,   32,   16,   8};
    for (std::uint8_t i = 0; i < 15; ++i)
        if (freeBytes >= kLimits[i])
            return i;
    return 15;
}

bool IsBitmapBlock(std::size_t i) { return i >= 8 && (i - 8) % 128 == 0; }

}  // namespace

std::size_t HeapBuilder::HeaderSize(std::size_t i)
{
    if (i == 0)
        return kHnHdrSize;
    return IsBitmapBlock(i) ? kHnBitmapHdrSize : kHnPageHdrSize;
}

std::uint32_t HeapBuilder::Allocate(std::string_view bytes)
{
    auto fits = [&](const Block& b) {
        const std::size_t used = (b.data.size() + bytes.size() + 1) / 2 * 2;
        return used + 4 + 2 * (b.starts.size() + 2) <= kMaxBlockData && b.starts.size() < 2047;
    };
    if (m_blocks.empty() || !fits(m_blocks.back())) {
        Block b;
        b.data.assign(HeaderSize(m_blocks.size()), '\0');
        m_blocks.push_back(std::move(b));
    }
    Block& b = m_blocks.back();
    b.starts.push_back(static_cast<std::uint16_t>(b.data.size()));
    b.data.append(bytes);
    return MakeHid(m_blocks.size() - 1, b.starts.size() - 1);
}

std::vector<std::string> HeapBuilder::Finish()
{
    std::vector<std::string> out;
    std::vector<std::uint8_t> levels;
    std::vector<Block> blocks = std::move(m_blocks);
    m_blocks.clear();
    if (blocks.empty()) {
        Block b;
        b.data.assign(kHnHdrSize, '\0');
        blocks.push_back(std::move(b));
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        std::string d = std::move(blocks[i].data);
        const std::size_t end = d.size();
        if (d.size() % 2)
            d.push_back('\0');
        const std::uint16_t ibHnpm = static_cast<std::uint16_t>(d.size());
        Append16(d, static_cast<std::uint16_t>(blocks[i].starts.size()));
        Append16(d, 0);
        for (auto s : blocks[i].starts) Append16(d, s);
        Append16(d, static_cast<std::uint16_t>(end));
        Put16(d, 0, ibHnpm);
        levels.push_back(FillLevel(kMaxBlockData - d.size()));
        out.push_back(std::move(d));
    }
    std::string& h = out[0];
    Put8(h, 2, kHnSig);
    Put8(h, 3, m_clientSig);
    Put32(h, 4, m_userRoot);
    auto putLevels = [&](std::string& d, std::size_t at, std::size_t first, std::size_t count) {
        for (std::size_t j = 0; j < count && first + j < levels.size(); ++j) {
            auto& byte = d[at + j / 2];
            byte = static_cast<char>(static_cast<std::uint8_t>(byte) | (levels[first + j] << (4 * (j % 2))));
        }
    };
    putLevels(h, 8, 0, 8);
    for (std::size_t i = 8; i < out.size(); i += 128) putLevels(out[i], 2, i, 128);
    return out;
}

bool HeapReader::Load(std::vector<std::string> blocks, std::string& error)
{
    m_blocks.clear();
    if (blocks.empty() || blocks[0].size() < kHnHdrSize || Get8(blocks[0], 2) != kHnSig) {
        error = "heap header missing";
        return false;
    }
    m_clientSig = Get8(blocks[0], 3);
    m_userRoot = Get32(blocks[0], 4);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        Block b;
        b.data = std::move(blocks[i]);
        if (b.data.size() < 2) {
            error = "heap block too short";
            return false;
        }
        const std::size_t pm = Get16(b.data, 0);
        if (pm + 4 > b.data.size()) {
            error = "heap page map outside its block";
            return false;
        }
        const std::size_t cAlloc = Get16(b.data, pm);
        if (pm + 4 + 2 * (cAlloc + 1) > b.data.size()) {
            error = "heap page map cut short";
            return false;
        }
        for (std::size_t j = 0; j <= cAlloc; ++j) {
            const std::uint16_t s = Get16(b.data, pm + 4 + 2 * j);
            if (s > pm || (j > 0 && s < b.starts.back())) {
                error = "heap allocation offsets out of order";
                return false;
            }
            b.starts.push_back(s);
        }
        m_blocks.push_back(std::move(b));
    }
    return true;
}

bool HeapReader::Get(std::uint32_t hid, std::string_view& out) const
{
    if ((hid & 0x1F) != 0)
        return false;
    const std::size_t block = hid >> 16;
    const std::size_t index = (hid >> 5) & 0x7FF;
    if (block >= m_blocks.size() || index == 0 || index >= m_blocks[block].starts.size())
        return false;
    const auto& b = m_blocks[block];
    out = std::string_view(b.data).substr(b.starts[index - 1], b.starts[index] - b.starts[index - 1]);
    return true;
}

std::size_t HeapReader::AllocationCount() const
{
    std::size_t n = 0;
    for (const auto& b : m_blocks) n += b.starts.size() - 1;
    return n;
}

std::uint32_t BuildBth(HeapBuilder& heap, std::uint8_t cbKey, std::uint8_t cbEnt, std::vector<std::string> records)
{
    std::uint32_t root = 0;
    std::uint8_t levels = 0;
    if (!records.empty()) {
        std::vector<std::string> level = std::move(records);
        std::size_t recSize = cbKey + cbEnt;
        for (;;) {
            const std::size_t perNode = kHnMaxAlloc / recSize;
            const std::size_t nodes = (level.size() + perNode - 1) / perNode;
            std::vector<std::string> up;
            for (std::size_t n = 0; n < nodes; ++n) {
                const std::size_t first = n * level.size() / nodes;
                const std::size_t last = (n + 1) * level.size() / nodes;
                std::string node;
                for (std::size_t i = first; i < last; ++i) node += level[i];
                const std::uint32_t hid = heap.Allocate(node);
                std::string rec = level[first].substr(0, cbKey);
                Append32(rec, hid);
                up.push_back(std::move(rec));
            }
            if (up.size() == 1) {
                root = Get32(up[0], cbKey);
                break;
            }
            level = std::move(up);
            recSize = cbKey + 4;
            ++levels;
        }
    }
    std::string hdr(8, '\0');
    Put8(hdr, 0, kClientBth);
    Put8(hdr, 1, cbKey);
    Put8(hdr, 2, cbEnt);
    Put8(hdr, 3, levels);
    Put32(hdr, 4, root);
    return heap.Allocate(hdr);
}

namespace {

bool ReadBthLevel(const HeapReader& heap, std::uint32_t hid, unsigned level, std::size_t cbKey, std::size_t cbEnt,
                  std::vector<std::string>& records, std::string& error)
{
    std::string_view node;
    if (!heap.Get(hid, node)) {
        error = "B-tree-on-heap node missing";
        return false;
    }
    const std::size_t recSize = level == 0 ? cbKey + cbEnt : cbKey + 4;
    if (node.size() % recSize != 0) {
        error = "B-tree-on-heap node size wrong";
        return false;
    }
    for (std::size_t at = 0; at < node.size(); at += recSize) {
        if (level == 0)
            records.emplace_back(node.substr(at, recSize));
        else if (!ReadBthLevel(heap, Get32(node, at + cbKey), level - 1, cbKey, cbEnt, records, error))
            return false;
    }
    return true;
}

}  // namespace

bool ReadBth(const HeapReader& heap, std::uint32_t hidHeader, std::uint8_t& cbKey, std::uint8_t& cbEnt,
             std::vector<std::string>& records, std::string& error)
{
    std::string_view hdr;
    if (!heap.Get(hidHeader, hdr) || hdr.size() < 8 || Get8(hdr, 0) != kClientBth) {
        error = "B-tree-on-heap header missing";
        return false;
    }
    cbKey = Get8(hdr, 1);
    cbEnt = Get8(hdr, 2);
    const unsigned levels = Get8(hdr, 3);
    const std::uint32_t root = Get32(hdr, 4);
    if (cbKey == 0 || cbKey > 16 || levels > 8) {
        error = "B-tree-on-heap header invalid";
        return false;
    }
    records.clear();
    if (root == 0)
        return true;
    if (!ReadBthLevel(heap, root, levels, cbKey, cbEnt, records, error))
        return false;
    for (std::size_t i = 1; i < records.size(); ++i) {
        // keys are little-endian integers: compare from the most significant byte
        const auto& a = records[i - 1];
        const auto& b = records[i];
        bool less = false;
        for (std::size_t k = cbKey; k-- > 0;) {
            if (a[k] != b[k]) {
                less = static_cast<std::uint8_t>(a[k]) < static_cast<std::uint8_t>(b[k]);
                break;
            }
        }
        if (!less) {
            error = "B-tree-on-heap keys out of order";
            return false;
        }
    }
    return true;
}

}  // namespace vt::pst
