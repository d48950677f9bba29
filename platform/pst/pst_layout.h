// On-disk layout of a Unicode PST file: field offsets, sizes and magic values, with the [MS-PST] section of each.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vt::pst::layout {

// ---- 2.2.2.6 HEADER (Unicode, 564 bytes at offset 0) ----
constexpr std::size_t kHeaderSize = 564;
constexpr std::size_t kHdrMagic = 0;            // 4  "!BDN"
constexpr std::size_t kHdrCrcPartial = 4;       // 4  CRC of the 471 bytes from offset 8
constexpr std::size_t kHdrMagicClient = 8;      // 2  "SM"
constexpr std::size_t kHdrVer = 10;             // 2  23 = Unicode
constexpr std::size_t kHdrVerClient = 12;       // 2  19
constexpr std::size_t kHdrPlatformCreate = 14;  // 1  0x01
constexpr std::size_t kHdrPlatformAccess = 15;  // 1  0x01
constexpr std::size_t kHdrBidUnused = 24;       // 8
constexpr std::size_t kHdrBidNextP = 32;        // 8  next page BID
constexpr std::size_t kHdrUnique = 40;          // 4  changes on every header write
constexpr std::size_t kHdrRgnid = 44;           // 32 x 4  highest nidIndex in use per NID type
constexpr std::size_t kHdrRoot = 180;           // 72 ROOT (2.2.2.5)
constexpr std::size_t kHdrRgbFM = 256;          // 128 initial FMap (deprecated)
constexpr std::size_t kHdrRgbFP = 384;          // 128 initial FPMap (deprecated)
constexpr std::size_t kHdrSentinel = 512;       // 1  0x80
constexpr std::size_t kHdrCryptMethod = 513;    // 1  NDB_CRYPT_NONE
constexpr std::size_t kHdrBidNextB = 516;       // 8  next block BID
constexpr std::size_t kHdrCrcFull = 524;        // 4  CRC of the 516 bytes from offset 8
constexpr std::size_t kCrcPartialLength = 471;
constexpr std::size_t kCrcFullLength = 516;
constexpr std::uint16_t kVerUnicode = 23;
constexpr std::uint16_t kVerClient = 19;
constexpr std::uint8_t kCryptNone = 0x00;

// ---- 2.2.2.5 ROOT (offsets inside the header) ----
constexpr std::size_t kRootFileEof = kHdrRoot + 4;       // 8
constexpr std::size_t kRootAMapLast = kHdrRoot + 12;     // 8
constexpr std::size_t kRootAMapFree = kHdrRoot + 20;     // 8
constexpr std::size_t kRootPMapFree = kHdrRoot + 28;     // 8
constexpr std::size_t kRootNbt = kHdrRoot + 36;          // 16 BREF (bid, ib)
constexpr std::size_t kRootBbt = kHdrRoot + 52;          // 16 BREF
constexpr std::size_t kRootAMapValid = kHdrRoot + 68;    // 1
constexpr std::uint8_t kAMapValid2 = 0x02;

// ---- 2.2.2.7 Pages (512 bytes; trailer 2.2.2.7.1 at offset 496) ----
constexpr std::size_t kPageSize = 512;
constexpr std::size_t kPageData = 496;
constexpr std::size_t kPageType = 496;        // 1
constexpr std::size_t kPageTypeRepeat = 497;  // 1
constexpr std::size_t kPageSig = 498;         // 2
constexpr std::size_t kPageCrc = 500;         // 4  CRC of the 496 data bytes
constexpr std::size_t kPageBid = 504;         // 8
constexpr std::uint8_t kPtypeBBT = 0x80;
constexpr std::uint8_t kPtypeNBT = 0x81;
constexpr std::uint8_t kPtypeFMap = 0x82;
constexpr std::uint8_t kPtypePMap = 0x83;
constexpr std::uint8_t kPtypeAMap = 0x84;
constexpr std::uint8_t kPtypeFPMap = 0x85;

// 2.2.2.7.2-2.2.2.7.5 allocation maps
constexpr std::uint64_t kFirstAMap = 0x4400;
constexpr std::uint64_t kAMapCoverage = 496 * 8 * 64;   // 253,952 bytes per AMap
constexpr std::uint64_t kAMapsPerPMap = 8;               // a PMap follows every 8th AMap
constexpr std::uint64_t kFMapFirstAMap = 128;            // header rgbFM covers the first 128 AMaps
constexpr std::uint64_t kAMapsPerFMap = 496;
constexpr std::uint64_t kFPMapFirstAMap = 128 * 8 * 8;   // header rgbFP covers the first 1024 PMaps
constexpr std::uint64_t kAMapsPerFPMap = 496 * 8 * 8;

// 2.2.2.7.7 BTPAGE: entries, then cEnt, cEntMax, cbEnt, cLevel, padding
constexpr std::size_t kBtEntries = 488;
constexpr std::size_t kBtCEnt = 488;
constexpr std::size_t kBtCEntMax = 489;
constexpr std::size_t kBtCbEnt = 490;
constexpr std::size_t kBtCLevel = 491;
constexpr std::size_t kBtEntrySize = 24;   // BTENTRY: key 8, BREF 16 (2.2.2.7.7.2)
constexpr std::size_t kBbtEntrySize = 24;  // BBTENTRY: BREF 16, cb 2, cRef 2, pad 4 (2.2.2.7.7.3)
constexpr std::size_t kNbtEntrySize = 32;  // NBTENTRY: nid 8, bidData 8, bidSub 8, nidParent 4, pad 4 (2.2.2.7.7.4)
constexpr std::size_t kBtMaxBranch = kBtEntries / kBtEntrySize;  // 20
constexpr std::size_t kBbtMaxLeaf = kBtEntries / kBbtEntrySize;  // 20
constexpr std::size_t kNbtMaxLeaf = kBtEntries / kNbtEntrySize;  // 15

// ---- 2.2.2.8 Blocks: data, padding to 64, BLOCKTRAILER (16: cb 2, wSig 2, dwCRC 4, bid 8) ----
constexpr std::size_t kBlockTrailer = 16;
constexpr std::size_t kMaxBlockData = 8176;
constexpr std::size_t kMaxBlockSize = 8192;
constexpr std::uint64_t kBidInternal = 0x2;   // 2.2.2.2 BID: the "i" bit marks internal blocks
// 2.2.2.8.3.2 XBLOCK / XXBLOCK: btype 0x01, cLevel 1/2, cEnt 2, lcbTotal 4, rgbid
constexpr std::uint8_t kBtypeData = 0x01;
constexpr std::size_t kXBlockHeader = 8;
constexpr std::size_t kXMaxEntries = (kMaxBlockData - kXBlockHeader) / 8;  // 1021
// 2.2.2.8.3.3 SLBLOCK / SIBLOCK: btype 0x02, cLevel 0/1, cEnt 2, padding 4
constexpr std::uint8_t kBtypeSub = 0x02;
constexpr std::size_t kSlEntrySize = 24;  // nid 8, bidData 8, bidSub 8
constexpr std::size_t kSiEntrySize = 16;  // nid 8, bid 8
constexpr std::size_t kSlMaxEntries = (kMaxBlockData - 8) / kSlEntrySize;  // 340
constexpr std::size_t kSiMaxEntries = (kMaxBlockData - 8) / kSiEntrySize;  // 510

// ---- 2.3.1 Heap-on-node ----
constexpr std::uint8_t kHnSig = 0xEC;
constexpr std::uint8_t kClientBth = 0xB5;
constexpr std::uint8_t kClientTc = 0x7C;
constexpr std::uint8_t kClientPc = 0xBC;
constexpr std::size_t kHnHdrSize = 12;       // ibHnpm 2, bSig 1, bClientSig 1, hidUserRoot 4, rgbFillLevel 4
constexpr std::size_t kHnPageHdrSize = 2;    // ibHnpm
constexpr std::size_t kHnBitmapHdrSize = 66; // ibHnpm, rgbFillLevel[64]
constexpr std::size_t kHnMaxAlloc = 3580;

// ---- 2.2.2.1 NID types and 2.4.1 special NIDs ----
enum NidType : std::uint32_t {
    kNidTypeHid = 0x00,
    kNidTypeInternal = 0x01,
    kNidTypeNormalFolder = 0x02,
    kNidTypeSearchFolder = 0x03,
    kNidTypeNormalMessage = 0x04,
    kNidTypeAttachment = 0x05,
    kNidTypeAssocMessage = 0x08,
    kNidTypeHierarchyTable = 0x0D,
    kNidTypeContentsTable = 0x0E,
    kNidTypeAssocContentsTable = 0x0F,
    kNidTypeSearchContentsTable = 0x10,
    kNidTypeAttachmentTable = 0x11,
    kNidTypeRecipientTable = 0x12,
    kNidTypeLtp = 0x1F,
};
constexpr std::uint32_t kNidMessageStore = 0x21;
constexpr std::uint32_t kNidNameToIdMap = 0x61;
constexpr std::uint32_t kNidNormalFolderTemplate = 0xA1;
constexpr std::uint32_t kNidSearchFolderTemplate = 0xC1;
constexpr std::uint32_t kNidRootFolder = 0x122;
constexpr std::uint32_t kNidSearchManagementQueue = 0x1E1;
constexpr std::uint32_t kNidSearchActivityList = 0x201;
constexpr std::uint32_t kNidReserved1 = 0x241;
constexpr std::uint32_t kNidSearchDomainObject = 0x261;
constexpr std::uint32_t kNidSearchGathererQueue = 0x281;
constexpr std::uint32_t kNidSearchGathererDescriptor = 0x2A1;
constexpr std::uint32_t kNidReserved2 = 0x2E1;
constexpr std::uint32_t kNidReserved3 = 0x301;
constexpr std::uint32_t kNidSearchGathererFolderQueue = 0x321;
constexpr std::uint32_t kNidHierarchyTableTemplate = 0x60D;
constexpr std::uint32_t kNidContentsTableTemplate = 0x60E;
constexpr std::uint32_t kNidAssocContentsTableTemplate = 0x60F;
constexpr std::uint32_t kNidSearchContentsTableTemplate = 0x610;
constexpr std::uint32_t kNidAttachmentTable = 0x671;
constexpr std::uint32_t kNidRecipientTable = 0x692;

constexpr std::uint32_t NidType(std::uint32_t nid) { return nid & 0x1F; }
constexpr std::uint32_t NidIndex(std::uint32_t nid) { return nid >> 5; }
constexpr std::uint32_t MakeNid(std::uint32_t type, std::uint32_t index) { return (index << 5) | type; }

// ---- 2.3.4 Table context: TCINFO, TCOLDESC ----
constexpr std::size_t kTcInfoHeader = 22;  // bType, cCols, rgib[4], hidRowIndex, hnidRows, hidIndex
constexpr std::size_t kTcColDesc = 8;      // tag 4, ibData 2, cbData 1, iBit 1
constexpr std::uint32_t kTagLtpRowId = 0x67F20003;
constexpr std::uint32_t kTagLtpRowVer = 0x67F30003;

// ---- 2.4.7 Named property map: first string-name/GUID stream index ----
constexpr std::uint16_t kNameGuidPsMapi = 1;
constexpr std::uint16_t kNameGuidPublicStrings = 2;
constexpr std::uint16_t kNameGuidFirstStream = 3;
constexpr std::uint32_t kNameBucketCount = 251;

}  // namespace vt::pst::layout
