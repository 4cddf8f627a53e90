// Leaving nothing behind when a run is interrupted (SIGINT, SIGTERM, SIGHUP,
// SIGPIPE, SIGQUIT, SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF:
// INTERRUPTION_SIGNALS; Ctrl+C, Ctrl+Break and closing the console on
// Windows): the files a process has made but not finished are removed and
// the process ends with the signal, or with STATUS_CONTROL_C_EXIT on
// Windows. What SIGKILL leaves, the next run removes (AbandonedPartials.h).
#pragma once

#include <string>

// Installs the handlers, once; signals that were ignored when the process
// started stay ignored. Each `beforeRemoving` given is added to the hooks
// the handler runs first, in the order added, before it removes anything:
// the tool ends its compressor and its batch workers there, so no child
// can rewrite a file once it has been removed. A hook must be
// async-signal-safe; a few fit.
void installInterruptCleanup(void (*beforeRemoving)() = nullptr);

// What an interruption does with a name: removes the file, or the folder
// once every file is gone and only if that left it empty.
enum class Removal { FILE, EMPTY_FOLDER };

// Names one file or folder for an interruption to remove, from construction
// (or watch()) until keep() or destruction. The names live in a fixed pool
// that the handler reads safely; a name longer than the system takes for a
// path, or one beyond the pool, is not held.
class RemoveOnInterrupt {
public:
    RemoveOnInterrupt() = default;
    explicit RemoveOnInterrupt(const std::string& name, Removal removal = Removal::FILE) { watch(name, removal); }
    ~RemoveOnInterrupt() { keep(); }
    RemoveOnInterrupt(RemoveOnInterrupt&& other) noexcept : slot_(other.slot_) { other.slot_ = NO_SLOT; }
    RemoveOnInterrupt& operator=(RemoveOnInterrupt&& other) noexcept;
    RemoveOnInterrupt(const RemoveOnInterrupt&) = delete;
    RemoveOnInterrupt& operator=(const RemoveOnInterrupt&) = delete;

    // Names `name` in place of any name held before.
    void watch(const std::string& name, Removal removal = Removal::FILE);
    // An interruption leaves the name alone from now on.
    void keep();
    bool watching() const { return slot_ != NO_SLOT; }

private:
    static constexpr int NO_SLOT = -1;
    int slot_ = NO_SLOT;
};
