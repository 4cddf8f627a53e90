#include "tool/Workers.h"

#include <chrono>
#include <string>

#include "system/ChildProcess.h"
#include "tool/Platform.h"
#include "tool/WorkFolder.h"

namespace {

// A worker asks its compressor to end and waits up to two seconds for it;
// after five the worker is told.
constexpr std::chrono::milliseconds WORKER_GRACE{5000};

}  // namespace

// Where a worker's messages go: a file that nothing else can reach by name
// and that goes with its last handle, read back once the worker has ended.
#ifdef _WIN32

#include <windows.h>

namespace {

class LogFile {
public:
    LogFile()
    {
        static unsigned counter = 0;
        const std::string base = temporaryFilesFolder() + "\\bumpweld-" + std::to_string(GetCurrentProcessId()) + "-log";
        for (int attempt = 0; attempt < 1000; ++attempt) {
            const std::string name = base + std::to_string(counter++);
            file_ = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
            if (file_ != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) break;
        }
    }
    ~LogFile()
    {
        if (opened()) CloseHandle(file_);
    }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    bool opened() const { return file_ != INVALID_HANDLE_VALUE; }
    SystemFile file() const { return file_; }

    std::string readBack() const
    {
        std::string text;
        SetFilePointer(file_, 0, nullptr, FILE_BEGIN);
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(file_, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
        return text;
    }

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

// The running program itself, named in full for the worker's runtime.
ChildStart startOfThisProgram()
{
    ChildStart start;
    start.program = thisExecutable();
    start.arguments = {start.program};
    return start;
}

}  // namespace

#else

#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

class LogFile {
public:
    // Unnamed as soon as it is made: nothing to remove, whatever happens to
    // either process. Linux makes one in memory, so a batch needs no
    // temporary folder.
    LogFile()
    {
#ifdef __linux__
        fd_ = memfd_create("bumpweld-log", MFD_CLOEXEC);
        if (fd_ >= 0) return;
#endif
        const std::string pattern = temporaryFilesFolder() + "/bumpweld-log-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        fd_ = mkostemp(name.data(), O_CLOEXEC);
        if (fd_ >= 0) unlink(name.data());
    }
    ~LogFile()
    {
        if (opened()) close(fd_);
    }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    bool opened() const { return fd_ >= 0; }
    SystemFile file() const { return fd_; }

    std::string readBack() const
    {
        std::string text;
        char buffer[4096];
        ssize_t got;
        off_t offset = 0;
        while ((got = pread(fd_, buffer, sizeof buffer, offset)) > 0) {
            text.append(buffer, size_t(got));
            offset += got;
        }
        return text;
    }

private:
    int fd_ = -1;
};

// The running program itself, whatever name it was started by.
ChildStart startOfThisProgram()
{
    ChildStart start;
    start.program = "/proc/self/exe";
    start.arguments = {"bumpweld"};
    return start;
}

}  // namespace

#endif

struct Workers::Running {
    int tag;
    LogFile out, err;
    ChildProcess process;
};

Workers::Workers() = default;

// A worker still running is ended by its ChildProcess.
Workers::~Workers()
{
    for (Running* worker : running_) delete worker;
}

bool Workers::start(const std::vector<std::string>& arguments, int tag)
{
    Running* worker = new Running{tag, {}, {}, {}};
    ChildStart start = startOfThisProgram();
    start.arguments.insert(start.arguments.end(), arguments.begin(), arguments.end());
    start.standardOutput = worker->out.file();
    start.standardError = worker->err.file();
    start.group = WORKER_CHILDREN;
    start.grace = WORKER_GRACE;
    if (!worker->out.opened() || !worker->err.opened() || !worker->process.start(start)) {
        delete worker;
        return false;
    }
    running_.push_back(worker);
    return true;
}

bool Workers::waitForOne(int milliseconds, FinishedWorker& finished)
{
    std::vector<ChildProcess*> processes;
    for (Running* worker : running_) processes.push_back(&worker->process);
    ChildEnd end;
    const int ended = waitForAnyChild(processes, std::chrono::milliseconds(milliseconds), end);
    if (ended < 0) return false;
    Running* worker = running_[size_t(ended)];
    running_.erase(running_.begin() + ended);
    finished.tag = worker->tag;
    finished.succeeded = end.succeeded;
    finished.abnormalEnd = end.abnormalEnd;
    finished.out = worker->out.readBack();
    finished.err = worker->err.readBack();
    delete worker;
    return true;
}

void endWorkers() { endChildren(WORKER_CHILDREN); }
