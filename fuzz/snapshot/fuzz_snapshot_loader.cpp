// Fuzz target: the snapshot loader over one input, from memory and from a file; both must agree, and every
// accepted snapshot must hold what the loader promises (offsets from 0 unless the length alone, never decreasing, no zero in a path).
#include "os/binary_file.h"
#include "os/file_system.h"
#include "save/snapshot_file.h"

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

const std::wstring& InputPath()
{
    static const std::wstring path =
        vt::SystemTempFolder() + L"vt_fuzz_snapshot_" + std::to_wstring(std::random_device{}()) + L".TDWSNAP";
    return path;
}

void Check(const std::vector<vt::SnapshotRecord>& records)
{
    for (const auto& r : records) {
        if (r.path.find(L'\0') != std::wstring::npos)
            std::abort();
        if (r.offsets.size() > 1 && r.offsets[0] != 0)
            std::abort();
        for (std::size_t i = 1; i < r.offsets.size(); ++i)
            if (r.offsets[i] < r.offsets[i - 1])
                std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<vt::SnapshotRecord> fromMemory;
    std::wstring reasonMemory;
    const int okMemory = vt::ParseSnapshot(data, size, fromMemory, reasonMemory);
    if (okMemory)
        Check(fromMemory);
    else if (!fromMemory.empty() || reasonMemory.empty())
        std::abort();

    {
        vt::CBinaryFile out;
        if (!out.CreateWrite(InputPath()) || (size && !out.Write(data, size)))
            std::abort();
    }
    std::vector<vt::SnapshotRecord> fromFile;
    std::wstring reasonFile;
    const int okFile = vt::LoadSnapshotFile(InputPath(), fromFile, reasonFile);
    vt::DeleteFileAt(InputPath());
    if (okFile != okMemory || reasonFile != reasonMemory || fromFile.size() != fromMemory.size())
        std::abort();
    for (std::size_t i = 0; i < fromFile.size(); ++i)
        if (fromFile[i].path != fromMemory[i].path || fromFile[i].offsets != fromMemory[i].offsets)
            std::abort();
    return 0;
}
