#include "system/InterruptCleanup.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include "system/InterruptionsHeld.h"
#endif

namespace {

constexpr size_t LONGEST_NAME = 4096;
// Every file a conversion makes at a time (six at the most), for each of
// the 64 a batch may run at once, with room to spare. The names lie in
// zeroed storage that is touched only as slots are taken.
constexpr int POOL_SLOTS = 512;
constexpr int MOST_HOOKS = 4;

// A slot goes FREE -> FILLING (taken, its name being written) -> ACTIVE;
// the handler reads only ACTIVE ones, so never a name being written.
enum SlotState : int { FREE, FILLING, ACTIVE };

struct Slot {
    std::atomic<int> state{FREE};
    Removal removal = Removal::FILE;
    char name[LONGEST_NAME];
};
static_assert(ATOMIC_INT_LOCK_FREE == 2 && ATOMIC_POINTER_LOCK_FREE == 2, "read from a signal handler");
Slot pool[POOL_SLOTS];

using Hook = void (*)();
std::atomic<Hook> hooks[MOST_HOOKS];

void removeName(const char* name, Removal removal)
{
#ifdef _WIN32
    if (removal == Removal::FILE) DeleteFileA(name);
    else RemoveDirectoryA(name);
#else
    if (removal == Removal::FILE) unlink(name);
    else rmdir(name);
#endif
}

// Set once an interruption is being cleaned up after: from then on a
// thread that watches a new name stops there.
std::atomic<bool> interrupting{false};

void removeWatched()
{
    // Files first, then the folders that held them.
    for (const Removal removal : {Removal::FILE, Removal::EMPTY_FOLDER})
        for (Slot& slot : pool)
            if (slot.state.load() == ACTIVE && slot.removal == removal) removeName(slot.name, removal);
}

void pauseBriefly()
{
#ifdef _WIN32
    Sleep(20);
#else
    const timespec pause{0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
#endif
}

void cleanUp()
{
    interrupting.store(true);
    for (const std::atomic<Hook>& hook : hooks)
        if (const Hook run = hook.load()) run();
    removeWatched();
    // Other threads (a batch's conversions) go on meanwhile: a name watched
    // just before the interruption may be made just after the first pass,
    // so a second pass follows. No name is watched after the first.
    pauseBriefly();
    removeWatched();
}

void addHook(Hook hook)
{
    for (std::atomic<Hook>& slot : hooks) {
        Hook expected = nullptr;
        if (slot.load() == hook || slot.compare_exchange_strong(expected, hook) || expected == hook) return;
    }
}

#ifdef _WIN32

BOOL WINAPI onConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: cleanUp(); ExitProcess(STATUS_CONTROL_C_EXIT);
    default: return FALSE;
    }
}

#else

void onSignal(int signalNumber)
{
    cleanUp();
    // End the way the signal would have ended us, so the caller sees it.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

#endif

}  // namespace

void installInterruptCleanup(void (*beforeRemoving)())
{
    if (beforeRemoving) addHook(beforeRemoving);
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;
#ifdef _WIN32
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#else
    for (int signalNumber : INTERRUPTION_SIGNALS) {
        struct sigaction action, previous;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = onSignal;
        sigfillset(&action.sa_mask);  // one clean-up at a time
        if (sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(signalNumber, &action, nullptr);
    }
#endif
}

RemoveOnInterrupt& RemoveOnInterrupt::operator=(RemoveOnInterrupt&& other) noexcept
{
    if (this != &other) {
        keep();
        slot_ = other.slot_;
        other.slot_ = NO_SLOT;
    }
    return *this;
}

void RemoveOnInterrupt::watch(const std::string& name, Removal removal)
{
    keep();
    if (name.size() >= LONGEST_NAME) return;
    for (int i = 0; i < POOL_SLOTS; ++i) {
        int expected = FREE;
        if (!pool[i].state.compare_exchange_strong(expected, FILLING)) continue;
        std::memcpy(pool[i].name, name.c_str(), name.size() + 1);
        pool[i].removal = removal;
        pool[i].state.store(ACTIVE);
        slot_ = i;
        break;
    }
    // The process is about to end with the interruption: this thread makes
    // nothing more, and what it has just watched is removed.
    while (interrupting.load()) pauseBriefly();
}

void RemoveOnInterrupt::keep()
{
    if (slot_ == NO_SLOT) return;
    pool[slot_].state.store(FREE);
    slot_ = NO_SLOT;
}
