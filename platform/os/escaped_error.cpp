/*
 * Gets a log reason by rethrowing the stored exception; the outer try catches whatever building
 * that string throws, which keeps the function noexcept.
 */
#include "escaped_error.h"

#include <new>

namespace vt {

std::string EscapedErrorReason(const std::exception_ptr& escaped) noexcept
{
    try {
        try {
            std::rethrow_exception(escaped);
        } catch (const std::bad_alloc&) {
            return "not enough memory";
        } catch (const std::exception& e) {
            return e.what();
        } catch (...) {
            return "an unknown error";
        }
    } catch (...) {  // the text itself could not be had
        return std::string();
    }
}

}  // namespace vt
