// POSIX only: holding the interruption signals while a child process starts
// and is noted down, so the handler never misses a child that is already
// running; and the short pause of the loops that wait for children.
#pragma once

#include <csignal>
#include <ctime>

class InterruptionsHeld {
public:
    InterruptionsHeld()
    {
        sigset_t held;
        sigemptyset(&held);
        for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signalNumber);
        sigprocmask(SIG_BLOCK, &held, &previous_);
    }
    ~InterruptionsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    InterruptionsHeld(const InterruptionsHeld&) = delete;
    InterruptionsHeld& operator=(const InterruptionsHeld&) = delete;
    // The mask from before, for the child to start with.
    const sigset_t& previous() const { return previous_; }

private:
    sigset_t previous_;
};

inline void pause10ms()
{
    timespec tenMs{0, 10 * 1000 * 1000};
    nanosleep(&tenMs, nullptr);
}
