#include "system/CaughtFailure.h"

#include <new>
#include <system_error>

#include "system/Status.h"

std::string reasonForCaught(const std::exception& failure)
{
    if (dynamic_cast<const std::bad_alloc*>(&failure)) return Status::outOfMemory().message();
    if (const auto* systemFailure = dynamic_cast<const std::system_error*>(&failure)) {
        // std::thread says EAGAIN when the system has no room for another thread.
        const std::error_code code = systemFailure->code();
        if (code == std::errc::not_enough_memory || code == std::errc::resource_unavailable_try_again)
            return Status::outOfMemory().message();
    }
    return failure.what();
}
