// POSIX only: holding the interruption signals while a child process starts
// and is noted down, so the handler never misses a child that is already
// running.
#pragma once

#include <csignal>

// The signals after which a run cleans up and ends: asked to stop (Ctrl+C,
// SIGTERM, a closed terminal, Ctrl+\), a reader that has gone away
// (SIGPIPE, as in "bumpweld ... | head -n 1"), which ends the run as it
// would any program in a pipeline, only after the clean-up, and every other
// signal whose default ends a process and that the program itself never
// uses: a CPU-time limit (SIGXCPU), timers (SIGALRM, SIGVTALRM, SIGPROF) and
// the user signals. A file-size limit's SIGXFSZ is ignored instead
// (ProcessStart.h), so the write fails with its reason.
constexpr int INTERRUPTION_SIGNALS[] = {SIGINT,  SIGTERM, SIGHUP,  SIGPIPE,   SIGQUIT, SIGXCPU,
                                        SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF};

class InterruptionsHeld {
public:
    InterruptionsHeld()
    {
        sigset_t held;
        sigemptyset(&held);
        for (int signalNumber : INTERRUPTION_SIGNALS) sigaddset(&held, signalNumber);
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
