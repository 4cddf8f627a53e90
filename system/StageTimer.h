// Where a run's time goes: each stage's wall time on standard error, as
// "timing: <stage>: <seconds> s", when the environment variable
// BUMPWELD_TIMINGS is set to anything but "" or "0". Child processes
// inherit the setting, so the compressor's stages show in the same list.
#pragma once

#include <chrono>

class StageTimer {
public:
    StageTimer() : last_(std::chrono::steady_clock::now()) {}

    // Prints the time since the last lap (or since the timer was made).
    void lap(const char* stage);

    static bool enabled();
    // Turns timings on for this process and the ones it starts.
    static void enable();

private:
    std::chrono::steady_clock::time_point last_;
};
