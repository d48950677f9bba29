// VerifyPstFile: placeholder until the structural check lands.
#include "pst_file.h"

namespace vt::pst {

std::vector<std::string> VerifyPstFile(const std::wstring&) { return {}; }

}  // namespace vt::pst
