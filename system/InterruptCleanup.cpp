#include "system/InterruptCleanup.h"

#include <csignal>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr size_t LONGEST_NAME = 4096;

// A name is copied in while its slot is inactive and only then made active,
// so the handler never reads a name that is being written.
struct Slot {
    volatile sig_atomic_t active = 0;
    volatile sig_atomic_t isFolder = 0;
    char name[LONGEST_NAME];
};
Slot slots[CLEANUP_SLOTS];
void (*volatile beforeRemovingHook)() = nullptr;

void removeActiveFiles()
{
    if (beforeRemovingHook) beforeRemovingHook();
    // Files first, then the folders that held them.
    for (Slot& slot : slots) {
        if (!slot.active || slot.isFolder) continue;
#ifdef _WIN32
        DeleteFileA(slot.name);
#else
        unlink(slot.name);
#endif
    }
    for (Slot& slot : slots) {
        if (!slot.active || !slot.isFolder) continue;
#ifdef _WIN32
        RemoveDirectoryA(slot.name);
#else
        rmdir(slot.name);
#endif
    }
}

void hold(int slot, const char* name, bool isFolder)
{
    if (slot < 0 || slot >= CLEANUP_SLOTS) return;
    slots[slot].active = 0;
    const size_t length = std::strlen(name);
    if (length >= LONGEST_NAME) return;
    std::memcpy(slots[slot].name, name, length + 1);
    slots[slot].isFolder = isFolder;
    slots[slot].active = 1;
}

#ifdef _WIN32

BOOL WINAPI onConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        removeActiveFiles();
        ExitProcess(STATUS_CONTROL_C_EXIT);
    default: return FALSE;
    }
}

#else

constexpr int HANDLED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

void onSignal(int signalNumber)
{
    removeActiveFiles();
    // End the way the signal would have ended us, so the caller sees it.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

#endif

}  // namespace

void installInterruptCleanup(void (*beforeRemoving)())
{
    static bool installed = false;
    beforeRemovingHook = beforeRemoving;
    if (installed) return;
    installed = true;
#ifdef _WIN32
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#else
    for (int signalNumber : HANDLED_SIGNALS) {
        struct sigaction action, previous;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = onSignal;
        sigfillset(&action.sa_mask);  // one clean-up at a time
        if (sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(signalNumber, &action, nullptr);
    }
#endif
}

void removeOnInterrupt(int slot, const char* name) { hold(slot, name, false); }

void removeFolderOnInterrupt(int slot, const char* name) { hold(slot, name, true); }

void keepOnInterrupt(int slot)
{
    if (slot >= 0 && slot < CLEANUP_SLOTS) slots[slot].active = 0;
}
