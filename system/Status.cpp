#include "system/Status.h"

#include <cstring>

Status Status::systemError(const std::string& what, int errorNumber)
{
    return {StatusKind::SYSTEM_ERROR, what + ": " + systemReason(errorNumber)};
}

std::string systemReason(int errorNumber)
{
    char buffer[256] = {};
#ifdef _WIN32
    if (strerror_s(buffer, sizeof buffer, errorNumber) != 0) return "error " + std::to_string(errorNumber);
    return buffer;
#elif defined(__GLIBC__) && defined(_GNU_SOURCE)
    // The GNU form returns the text, which need not be in the buffer.
    return strerror_r(errorNumber, buffer, sizeof buffer);
#else
    if (strerror_r(errorNumber, buffer, sizeof buffer) != 0) return "error " + std::to_string(errorNumber);
    return buffer;
#endif
}
