// ChildProcess on Windows: CreateProcess with a command line quoted for the
// child's C runtime, the child in a job that ends it with this process.
#include "system/ChildProcess.h"

#include <cstdio>
#include <windows.h>

#include "system/ChildRegistry.h"
#include "system/WindowsCommandLine.h"

namespace {

// A job that ends its processes when this process's handle to it closes, so
// such a child cannot outlive a parent that was ended from outside.
HANDLE endingWithUsJob()
{
    static HANDLE job = [] {
        HANDLE created = CreateJobObjectA(nullptr, nullptr);
        if (!created) return created;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
        ZeroMemory(&limits, sizeof limits);
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        return created;
    }();
    return job;
}

// Waits for each process up to its grace, counted from the start, then
// ends the ones left.
void endProcesses(const HANDLE* processes, const long* graceMs, int count)
{
    const ULONGLONG start = GetTickCount64();
    for (int i = 0; i < count; ++i) {
        const ULONGLONG elapsed = GetTickCount64() - start;
        const DWORD left = elapsed < ULONGLONG(graceMs[i]) ? DWORD(graceMs[i] - elapsed) : 0;
        if (WaitForSingleObject(processes[i], left) == WAIT_OBJECT_0) continue;
        TerminateProcess(processes[i], 1);
        WaitForSingleObject(processes[i], INFINITE);
    }
}

}  // namespace

struct ChildProcess::State {
    HANDLE process = nullptr;
    int entry = -1;

    // Once the process has ended: out of the table, its status read.
    ChildEnd finish()
    {
        DWORD status = 1;
        GetExitCodeProcess(process, &status);
        child_registry::remove(entry, intptr_t(process));
        entry = -1;
        CloseHandle(process);
        process = nullptr;
        ChildEnd end;
        end.succeeded = status == 0;
        // Statuses 0xC0000000 to 0xCFFFFFFF are exceptions (access
        // violations and the like); others are the program's own.
        if (status >= 0xC0000000u && status < 0xD0000000u) {
            char text[32];
            std::snprintf(text, sizeof text, "status 0x%08lX", static_cast<unsigned long>(status));
            end.abnormalEnd = text;
        } else {
            end.exitStatus = static_cast<long long>(status);
        }
        return end;
    }
};

ChildProcess::ChildProcess() : state_(new State) {}

// There is no asking a Windows process to end; one still running here is
// no longer wanted, so it is ended at once.
ChildProcess::~ChildProcess()
{
    if (!running()) return;
    TerminateProcess(state_->process, 1);
    WaitForSingleObject(state_->process, INFINITE);
    state_->finish();
}

bool ChildProcess::running() const { return state_->process != nullptr; }

bool ChildProcess::start(const ChildStart& start)
{
    if (running() || start.arguments.empty()) return false;
    const int entry = child_registry::reserve();
    if (entry < 0) return false;

    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    if (start.output == ChildOutput::STANDARD_ERROR) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = GetStdHandle(STD_ERROR_HANDLE);
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    // CreateProcessA may write into the command line, so it gets a copy.
    std::string commandLine = windowsCommandLine(start.arguments);
    PROCESS_INFORMATION process;
    std::fflush(stdout);
    std::fflush(stderr);
    // Suspended until it is in the job and the table, so it does nothing unseen.
    if (!CreateProcessA(start.program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                        start.workingFolder, &startup, &process)) {
        child_registry::remove(entry, -1);
        return false;
    }
    if (HANDLE job = endingWithUsJob()) AssignProcessToJobObject(job, process.hProcess);
    child_registry::publish(entry, intptr_t(process.hProcess), start.grace);
    state_->process = process.hProcess;
    state_->entry = entry;
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    return true;
}

ChildEnd ChildProcess::wait()
{
    if (!running()) return ChildEnd{};
    WaitForSingleObject(state_->process, INFINITE);
    return state_->finish();
}

// The console's Ctrl+C, Ctrl+Break or closing reaches the children too, and
// they clean up after themselves: each is given its grace for that first.
void endChildren()
{
    HANDLE processes[MAX_CHILDREN];
    long graceMs[MAX_CHILDREN];
    int count = 0;
    for (const child_registry::Entry& entry : child_registry::table) {
        if (const intptr_t process = child_registry::processOf(entry)) {
            processes[count] = HANDLE(process);
            graceMs[count++] = entry.graceMs;
        }
    }
    endProcesses(processes, graceMs, count);
}
