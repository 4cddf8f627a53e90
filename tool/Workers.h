// Other processes of this program, each converting one input with its
// messages kept aside, so that a batch prints each file's messages together
// and a file that brings one process down cannot stop the others.
#pragma once

#include <string>
#include <vector>

struct FinishedWorker {
    int tag = -1;
    bool succeeded = false;
    std::string out, err;     // what it printed on standard output and error
    std::string abnormalEnd;  // how it ended if not by returning, such as "signal 11"
};

class Workers {
public:
    Workers();
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Starts this program with `arguments` (after its name), in the current
    // directory. False when it cannot be started; `tag` names it on return.
    bool start(const std::vector<std::string>& arguments, int tag);
    int running() const { return int(running_.size()); }
    // Waits up to `milliseconds` for one worker to end, noticing it the
    // moment it does; false if none did.
    bool waitForOne(int milliseconds, FinishedWorker& finished);

private:
    struct Running;
    std::vector<Running*> running_;
};

// Ends every running worker and waits until it has gone; a worker that an
// interruption also reached cleans up after itself first. Safe to call from
// a signal handler.
void endWorkers();
