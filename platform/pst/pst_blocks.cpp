// Serialising and checking the NDB structures.
#include "pst_blocks.h"

#include "pst_bytes.h"
#include "pst_crc.h"
#include "pst_layout.h"

namespace vt::pst {

using namespace layout;

// Starts from zeroed bytes and sets the fixed signature, version and platform fields, then copies
// the fields of `h`. Both CRCs are computed only after every other field is placed, since they
// cover bytes from kHdrMagicClient on.
std::string MakeHeader(const HeaderInfo& h)
{
    std::string b(kHeaderSize, '\0');
    b.replace(kHdrMagic, 4, "!BDN");
    b.replace(kHdrMagicClient, 2, "SM");
    Put16(b, kHdrVer, kVerUnicode);
    Put16(b, kHdrVerClient, kVerClient);
    Put8(b, kHdrPlatformCreate, 1);
    Put8(b, kHdrPlatformAccess, 1);
    Put64(b, kHdrBidNextP, h.bidNextP);
    Put32(b, kHdrUnique, h.unique);
    // rgnid holds 32 values of 4 bytes each.
    for (std::size_t i = 0; i < 32; ++i) Put32(b, kHdrRgnid + 4 * i, h.rgnid[i]);
    Put64(b, kRootFileEof, h.fileEof);
    Put64(b, kRootAMapLast, h.amapLast);
    Put64(b, kRootAMapFree, h.amapFree);
    Put64(b, kRootPMapFree, h.pmapFree);
    Put64(b, kRootNbt, h.nbt.bid);
    Put64(b, kRootNbt + 8, h.nbt.ib);
    Put64(b, kRootBbt, h.bbt.bid);
    Put64(b, kRootBbt + 8, h.bbt.ib);
    Put8(b, kRootAMapValid, h.amapValid);
    for (std::size_t i = 0; i < 128; ++i) {
        Put8(b, kHdrRgbFM + i, h.rgbFM[i]);
        Put8(b, kHdrRgbFP + i, h.rgbFP[i]);
    }
    Put8(b, kHdrSentinel, 0x80);
    // The crypt method is always written as none; `h.cryptMethod` is not used.
    Put8(b, kHdrCryptMethod, kCryptNone);
    Put64(b, kHdrBidNextB, h.bidNextB);
    Put32(b, kHdrCrcPartial, ComputeCrc(b.data() + kHdrMagicClient, kCrcPartialLength));
    Put32(b, kHdrCrcFull, ComputeCrc(b.data() + kHdrMagicClient, kCrcFullLength));
    return b;
}

// The checks run in order: size and signature, client magic, version, the two CRCs, then the
// sentinel. Each failure sets `error` to its own reason.
bool ParseHeader(std::string_view b, HeaderInfo& h, std::string& error)
{
    if (b.size() < kHeaderSize || b.substr(0, 4) != "!BDN") {
        error = "not a PST file (no \"!BDN\" signature)";
        return false;
    }
    if (b.substr(kHdrMagicClient, 2) != "SM") {
        error = "not a personal store (an offline store or address book)";
        return false;
    }
    const std::uint16_t ver = Get16(b, kHdrVer);
    // Versions below 20 get the ANSI message; any other version that is not kVerUnicode gets the
    // number in its message.
    if (ver < 20) {
        error = "an ANSI (pre-2003) PST file, which this store does not write";
        return false;
    }
    if (ver != kVerUnicode) {
        error = "a PST format version (" + std::to_string(ver) + ") this store does not write";
        return false;
    }
    if (Get32(b, kHdrCrcFull) != ComputeCrc(b.data() + kHdrMagicClient, kCrcFullLength) ||
        Get32(b, kHdrCrcPartial) != ComputeCrc(b.data() + kHdrMagicClient, kCrcPartialLength)) {
        error = "the PST header checksum is wrong";
        return false;
    }
    h.bidNextP = Get64(b, kHdrBidNextP);
    h.bidNextB = Get64(b, kHdrBidNextB);
    h.unique = Get32(b, kHdrUnique);
    for (std::size_t i = 0; i < 32; ++i) h.rgnid[i] = Get32(b, kHdrRgnid + 4 * i);
    h.fileEof = Get64(b, kRootFileEof);
    h.amapLast = Get64(b, kRootAMapLast);
    h.amapFree = Get64(b, kRootAMapFree);
    h.pmapFree = Get64(b, kRootPMapFree);
    h.nbt = {Get64(b, kRootNbt), Get64(b, kRootNbt + 8)};
    h.bbt = {Get64(b, kRootBbt), Get64(b, kRootBbt + 8)};
    h.amapValid = Get8(b, kRootAMapValid);
    // The crypt method is read back but not checked here.
    h.cryptMethod = Get8(b, kHdrCryptMethod);
    for (std::size_t i = 0; i < 128; ++i) {
        h.rgbFM[i] = Get8(b, kHdrRgbFM + i);
        h.rgbFP[i] = Get8(b, kHdrRgbFP + i);
    }
    // The fields of `h` are already copied when this check fails.
    if (Get8(b, kHdrSentinel) != 0x80) {
        error = "the PST header is damaged (sentinel)";
        return false;
    }
    return true;
}

// Appends the data, then zero padding, then a 16-byte trailer. The trailer holds the byte count at
// +0, the signature from ib and bid at +2, the CRC of the data alone at +4 and the BID at +8. For
// example, 100 data bytes take BlockDiskSize(100) = 128 bytes, and the padding fills what the
// trailer leaves.
void AppendBlock(std::string& out, std::string_view data, std::uint64_t bid, std::uint64_t ib)
{
    out.append(data);
    out.append(static_cast<std::size_t>(BlockDiskSize(data.size()) - kBlockTrailer - data.size()), '\0');
    const std::size_t t = out.size();
    out.resize(t + kBlockTrailer);
    // The count is cut to 16 bits, which holds for blocks of at most 8176 bytes.
    Put16(out, t, static_cast<std::uint16_t>(data.size()));
    Put16(out, t + 2, ComputeSig(ib, bid));
    Put32(out, t + 4, ComputeCrc(data.data(), data.size()));
    Put64(out, t + 8, bid);
}

// Rebuilds what AppendBlock wrote. `raw` must be exactly BlockDiskSize(cb) bytes, the trailer's
// count and BID must match the B-tree's, and the CRC is taken over the first `cb` bytes only.
bool CheckBlock(std::string_view raw, std::uint64_t bid, std::uint64_t ib, std::uint16_t cb, std::string& error)
{
    if (raw.size() != BlockDiskSize(cb)) {
        error = "block cut short";
        return false;
    }
    const std::size_t t = raw.size() - kBlockTrailer;
    if (Get16(raw, t) != cb || Get64(raw, t + 8) != bid) {
        error = "block trailer does not match the block B-tree";
        return false;
    }
    if (Get16(raw, t + 2) != ComputeSig(ib, bid)) {
        error = "block signature wrong";
        return false;
    }
    if (Get32(raw, t + 4) != ComputeCrc(raw.data(), cb)) {
        error = "block CRC wrong";
        return false;
    }
    return true;
}

// Copies `data` to the start of a zeroed 512-byte page. The type is written twice and the CRC is
// taken over the first kPageData bytes. Only BBT and NBT pages get a signature; other pages get 0.
std::string MakePage(std::string_view data, std::uint8_t ptype, std::uint64_t bid, std::uint64_t ib)
{
    std::string p(kPageSize, '\0');
    p.replace(0, data.size(), data);
    Put8(p, kPageType, ptype);
    Put8(p, kPageTypeRepeat, ptype);
    const bool btree = ptype == kPtypeBBT || ptype == kPtypeNBT;
    Put16(p, kPageSig, btree ? ComputeSig(ib, bid) : 0);
    Put32(p, kPageCrc, ComputeCrc(p.data(), kPageData));
    Put64(p, kPageBid, bid);
    return p;
}

bool CheckPage(std::string_view p, std::uint8_t ptype, std::uint64_t ib, std::string& error)
{
    if (p.size() != kPageSize) {
        error = "page cut short";
        return false;
    }
    if (Get8(p, kPageType) != ptype || Get8(p, kPageTypeRepeat) != ptype) {
        error = "page type wrong";
        return false;
    }
    const std::uint64_t bid = Get64(p, kPageBid);
    const bool btree = ptype == kPtypeBBT || ptype == kPtypeNBT;
    // A page other than BBT or NBT needs a zero signature, and its trailer BID must equal its own
    // offset `ib`.
    if (Get16(p, kPageSig) != (btree ? ComputeSig(ib, bid) : 0) || (!btree && bid != ib)) {
        error = "page signature wrong";
        return false;
    }
    if (Get32(p, kPageCrc) != ComputeCrc(p.data(), kPageData)) {
        error = "page CRC wrong";
        return false;
    }
    return true;
}

// The header holds the type, the level, a 16-bit child count and the total data size at offset 4;
// 8-byte BIDs follow it. ReadLeavesAt checks the total against the sizes of the leaves.
std::string MakeXBlock(std::uint8_t level, const std::vector<std::uint64_t>& bids, std::uint32_t totalSize)
{
    std::string b(kXBlockHeader, '\0');
    Put8(b, 0, kBtypeData);
    Put8(b, 1, level);
    Put16(b, 2, static_cast<std::uint16_t>(bids.size()));
    Put32(b, 4, totalSize);
    for (auto bid : bids) Append64(b, bid);
    return b;
}

// Writes an 8-byte level 0 header, then 24 bytes for each entry in [first, first + count): the nid
// widened to 8 bytes, bidData, bidSub.
std::string MakeSlBlock(const std::vector<SubnodeEntry>& entries, std::size_t first, std::size_t count)
{
    std::string b(8, '\0');
    Put8(b, 0, kBtypeSub);
    Put8(b, 1, 0);
    Put16(b, 2, static_cast<std::uint16_t>(count));
    for (std::size_t i = first; i < first + count; ++i) {
        Append64(b, entries[i].nid);
        Append64(b, entries[i].bidData);
        Append64(b, entries[i].bidSub);
    }
    return b;
}

// Writes a level 1 header, then 16 bytes for each child, the nid before the BID, which is where
// ReadSubnodesAt looks for the BID.
std::string MakeSiBlock(const std::vector<std::pair<std::uint32_t, std::uint64_t>>& children)
{
    std::string b(8, '\0');
    Put8(b, 0, kBtypeSub);
    Put8(b, 1, 1);
    Put16(b, 2, static_cast<std::uint16_t>(children.size()));
    for (const auto& [nid, bid] : children) {
        Append64(b, nid);
        Append64(b, bid);
    }
    return b;
}

}  // namespace vt::pst
