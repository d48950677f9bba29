// Comparing rebuilt ".imm" mails: two rebuilds of one mail differ only in their boundaries.
#pragma once

#include <string>

namespace vt::test {

/// `mail` with every rebuild boundary ("__=_Part_Boundary_" and its 17 digits and separators) written as
/// "BOUNDARY".
inline std::string WithoutBoundaries(std::string mail)
{
    const std::string prefix = "__=_Part_Boundary_";
    for (std::size_t at = mail.find(prefix); at != std::string::npos; at = mail.find(prefix, at))
        mail.replace(at, prefix.size() + 17, "BOUNDARY");
    return mail;
}

}  // namespace vt::test
