// What an exception that escaped a piece of work says about itself, for the log line about it. Any thread.
#pragma once

#include <exception>
#include <string>

namespace vt {

/// The reason `escaped` gives: its what() text, "not enough memory" for an allocation failure, "an unknown
/// error" for anything that is no std::exception. Never throws: empty when not even the text can be had.
std::string EscapedErrorReason(const std::exception_ptr& escaped) noexcept;

/// The reason of the exception being handled: call only inside a catch block.
inline std::string CurrentErrorReason() noexcept
{
    return EscapedErrorReason(std::current_exception());
}

}  // namespace vt
