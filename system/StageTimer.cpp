/*
 * Prints the wall time between laps when the environment asks for it.
 */
#include "system/StageTimer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const VARIABLE = "BUMPWELD_TIMINGS";

}  // namespace

bool StageTimer::enabled()
{
    // Read once, on the first call, so enable() must come before any enabled() or lap() to count
    // in this process.
    static const bool on = [] {
        const char* value = std::getenv(VARIABLE);
        return value && *value && std::strcmp(value, "0") != 0;
    }();
    return on;
}

void StageTimer::enable()
{
#ifdef _WIN32
    _putenv_s(VARIABLE, "1");
#else
    setenv(VARIABLE, "1", 1);
#endif
}

void StageTimer::lap(const char* stage)
{
    const auto now = std::chrono::steady_clock::now();
    if (enabled()) {
        const double seconds = std::chrono::duration<double>(now - last_).count();
        std::fprintf(stderr, "timing: %s: %.3f s\n", stage, seconds);
    }
    // Taken afresh, so time spent printing is not charged to the next stage.
    last_ = std::chrono::steady_clock::now();
}
