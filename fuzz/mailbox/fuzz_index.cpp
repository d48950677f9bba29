// Fuzz target: both index builders over one input file, through the mapping and through reads; they must agree.
#include "mailbox/mbox_file.h"
#include "os/binary_file.h"
#include "os/busy_flag.h"
#include "os/file_system.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// One name per process, made once from a random number; every run writes over the same file and
// deletes it at the end.
const std::wstring& InputPath()
{
    static const std::wstring path =
        vt::SystemTempFolder() + L"vt_fuzz_index_" + std::to_wstring(std::random_device{}()) + L".bin";
    return path;
}

// `mapped` sets m_bAllowMapping, so the same input is indexed through the mapping and through
// reads. Any result other than 1 from opening or building ends the run; the offsets are returned
// by copy.
std::vector<std::uint64_t> Build(const std::wstring& path, bool imm, bool mapped)
{
    vt::CMboxFile file;
    file.m_bAllowMapping = mapped;
    if (file.OpenMailbox(path) != 1)
        std::abort();
    if ((imm ? file.BuildImmIndex(path) : file.BuildMboxIndex()) != 1)
        std::abort();
    return file.m_offsets;
}

// For an empty input the offsets must be exactly {0}.
void Check(const std::vector<std::uint64_t>& offsets, std::size_t size)
{
    // Never empty, ends with the length, strictly increasing.
    if (offsets.empty() || offsets.back() != size)
        std::abort();
    for (std::size_t i = 1; i < offsets.size(); ++i)
        if (offsets[i] <= offsets[i - 1])
            std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::wstring& path = InputPath();
    {
        vt::CBinaryFile out;
        // The closing brace closes the file before it is indexed; a zero-byte input skips Write
        // and leaves an empty file.
        if (!out.CreateWrite(path) || (size && !out.Write(data, size)))
            std::abort();
    }
    vt::ProcessBusyFlag().Set(1);
    // Each index kind is built twice, mapped and read, and the two results must be equal before
    // the shape check.
    for (bool imm : {false, true}) {
        const auto mapped = Build(path, imm, true);
        const auto read = Build(path, imm, false);
        if (mapped != read) {
            std::fprintf(stderr, "mapped and read-through %s indexes differ\n", imm ? ".imm" : "mbox");
            std::abort();
        }
        Check(mapped, size);
    }
    vt::DeleteFileAt(path);
    return 0;
}
