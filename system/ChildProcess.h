// Child processes: started from a program file and an argument vector
// (never through a shell), waited for, and ended together from an
// interruption handler.
//
// Every running child is noted in a fixed table that a signal handler may
// read, so an interruption can end the children before the files they write
// are removed. Interruption signals are held while a child starts and is
// noted down, so none is ever missed.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

// The most children that may run at once; a start beyond that fails.
constexpr int MAX_CHILDREN = 128;

// Where a child's standard output goes.
enum class ChildOutput {
    SHARED,          // this process's standard output
    STANDARD_ERROR,  // this process's standard error: for when our standard output carries data
};

struct ChildStart {
    std::string program;                  // the program file, as found
    std::vector<std::string> arguments;   // its argument vector, its own name first
    const char* workingFolder = nullptr;  // null: this process's current folder
    // How long the child may take to end by itself once it is asked to (or,
    // on Windows, once the interruption has reached it too) before it is
    // ended outright.
    std::chrono::milliseconds grace{0};
    ChildOutput output = ChildOutput::SHARED;
};

struct ChildEnd {
    bool succeeded = false;     // ended by returning status 0
    std::string abnormalEnd;    // how it ended if not by returning: "signal 11", "status 0xC0000005"
    long long exitStatus = -1;  // the status it returned; -1 when it did not return one
};

// How a child ended, for a message: "ended with status 1", "ended by signal 9".
std::string howChildEnded(const ChildEnd& end);

class ChildProcess {
public:
    ChildProcess();
    // A child still running is ended (as endChildren would) and waited for.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False when the system cannot start the program, or MAX_CHILDREN run.
    // The child shares this process's standard error, and its standard
    // output as start.output says; both are flushed first, so this
    // process's messages come before the child's.
    // On Windows the child ends with this process, even one ended from
    // outside; elsewhere the interruption handler ends it (endChildren).
    bool start(const ChildStart& start);
    bool running() const;
    // Waits, without a time limit, for the child to end.
    ChildEnd wait();

    struct State;

private:
    std::unique_ptr<State> state_;
};

// Ends every running child and waits until each has gone: each is asked to
// end (SIGTERM; on Windows the console's interruption has reached it
// already) and given its grace, and then ended outright. Meant for an
// interruption handler, just before the process ends: the children are
// reaped too, so their owners learn no more of how they ended.
// Async-signal-safe.
void endChildren();
