// The error that a failing call of the mail message or stream objects raises.
#pragma once

#include <stdexcept>
#include <string>

namespace vt {

/// Raised by CAdoStream, CCdoMessage and CCdoBodyParts when a call fails; callers catch it and keep what they
/// have read so far.
class CCdoError : public std::runtime_error {
public:
    explicit CCdoError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace vt
