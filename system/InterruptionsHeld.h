// POSIX only: holding the interruption signals while a child process starts
// and is noted down, so the handler never misses a child that is already
// running; and while a thread starts, so the thread never takes them.
#pragma once

#include <csignal>

class InterruptionsHeld {
public:
    InterruptionsHeld()
    {
        sigset_t held;
        sigemptyset(&held);
        for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signalNumber);
        pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~InterruptionsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    InterruptionsHeld(const InterruptionsHeld&) = delete;
    InterruptionsHeld& operator=(const InterruptionsHeld&) = delete;
    // The mask from before, for the child to start with.
    const sigset_t& previous() const { return previous_; }

private:
    sigset_t previous_;
};
