// Fuzz target of the property-context and table-context readers: node data and subnodes from the input.
#include "pst/pst_ltp.h"
#include "pst_fuzz_blocks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vt::pst;
    fuzz::FuzzNode node = fuzz::DecodeFuzzNode(data, size);
    std::string error;
    if (node.kind % 2 == 0) {
        std::vector<Property> props;
        ReadPc(node.blocks, node.bidData, node.subs, props, error);
    } else {
        TcInfo info;
        std::size_t cells = 0;
        ReadTc(node.blocks, node.bidData, node.subs, info,
               [&](std::uint32_t, std::vector<Property>& row) { cells += row.size(); }, error);
    }
    return 0;
}
