#include "tool/Batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "tool/BatchMemory.h"
#include "tool/Conversion.h"

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#else
#include <unistd.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

// "12 s", "3 min 05 s", "2 h 03 min".
std::string durationText(Clock::duration elapsed)
{
    const long seconds = long(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
    char text[32];
    if (seconds < 60) std::snprintf(text, sizeof text, "%ld s", seconds);
    else if (seconds < 3600) std::snprintf(text, sizeof text, "%ld min %02ld s", seconds / 60, seconds % 60);
    else std::snprintf(text, sizeof text, "%ld h %02ld min", seconds / 3600, seconds % 3600 / 60);
    return text;
}

// One line on standard error, redrawn in place: files done of the total and
// the time so far. Shown only on a terminal; taken away before other text.
class ProgressLine {
public:
    ProgressLine(int total, bool wanted) : total_(total), shown_(wanted && isatty(2)), start_(Clock::now()) {}

    void draw(int done)
    {
        if (!shown_) return;
        char text[96];
        std::snprintf(text, sizeof text, "%d of %d files done, %s", done, total_,
                      durationText(Clock::now() - start_).c_str());
        const std::string line = text;
        std::fprintf(stderr, "\r%s%s", line.c_str(),
                     std::string(width_ > line.size() ? width_ - line.size() : 0, ' ').c_str());
        std::fflush(stderr);
        width_ = line.size();
    }

    void erase()
    {
        if (!shown_ || width_ == 0) return;
        std::fprintf(stderr, "\r%s\r", std::string(width_, ' ').c_str());
        std::fflush(stderr);
        width_ = 0;
    }

private:
    int total_;
    bool shown_;
    Clock::time_point start_;
    size_t width_ = 0;
};

// A file's messages, kept until it is done so that they print together.
class KeptReport : public ConversionReport {
public:
    void message(const std::string& text) override { out += text; }
    void reason(const std::string& text) override { err += text; }
    std::string out, err;
};

struct FinishedFile {
    int index;
    bool succeeded;
    KeptReport report;
};

// Converts one file, its messages kept. Memory that runs out fails this
// file alone: the conversion says so itself, and should even its messages
// find no room, the summary still names the file.
FinishedFile convertOne(const BatchFile& file, int index, const ConversionSettings& settings)
{
    FinishedFile finished{index, false, {}};
    try {
        std::vector<Output> outputs = file.outputs;
        finished.succeeded = convertHeightMap(file.input, outputs, settings, finished.report);
    } catch (const std::exception&) {
        finished.succeeded = false;
    }
    return finished;
}

void printFinished(const FinishedFile& finished)
{
    std::fputs(finished.report.out.c_str(), stdout);
    std::fflush(stdout);
    std::fputs(finished.report.err.c_str(), stderr);
    std::fflush(stderr);
}

// The files taken one after another by `jobs` threads; each finished file
// waits in `done` for the calling thread to print it.
class Converters {
public:
    // Room for every file's outcome is taken here, so a worker that has
    // converted a file never needs memory to hand it over.
    Converters(const std::vector<BatchFile>& files, const ConversionSettings& settings, MemoryBudget& memory)
        : files_(files), settings_(settings), memory_(memory), finished_(files.size())
    {
        doneOrder_.reserve(files.size());
    }
    ~Converters()
    {
        for (std::thread& thread : threads_) thread.join();
    }

    // Starts up to `jobs` threads; fewer when the system will not start
    // more, none at all leaving the files to takeOneHere().
    void start(int jobs)
    {
        try {
            for (int t = 0; t < jobs; ++t) threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {}
    }
    bool anyThreads() const { return !threads_.empty(); }

    // Converts the next file on the calling thread; false when none is left.
    bool takeOneHere()
    {
        const int index = next_++;
        if (index >= int(files_.size())) return false;
        const BatchFile& file = files_[size_t(index)];
        const uint64_t bytes = estimatedConversionBytes(file.input, settings_);
        memory_.take(bytes);
        FinishedFile finished = convertOne(file, index, settings_);
        memory_.give(bytes);
        finish(std::move(finished));
        return true;
    }

    // Waits up to `timeout` for a finished file.
    bool waitForOne(std::chrono::milliseconds timeout, FinishedFile& finished)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!changed_.wait_for(lock, timeout, [this] { return handedOut_ < doneOrder_.size(); })) return false;
        finished = std::move(finished_[size_t(doneOrder_[handedOut_++])]);
        return true;
    }

private:
    void work()
    {
        while (takeOneHere()) {}
    }
    void finish(FinishedFile finished)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const int index = finished.index;
        finished_[size_t(index)] = std::move(finished);
        doneOrder_.push_back(index);  // within the room reserved
        changed_.notify_one();
    }

    const std::vector<BatchFile>& files_;
    const ConversionSettings& settings_;
    MemoryBudget& memory_;
    std::atomic<int> next_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<FinishedFile> finished_;  // by file
    std::vector<int> doneOrder_;          // files in the order they finished
    size_t handedOut_ = 0;
    std::vector<std::thread> threads_;
};

// A file's large buffers go back to the system when it is done. glibc
// otherwise raises its mmap threshold after the first large free and keeps
// later buffers of that size in its heaps, where they outlive their file
// and the memory budget cannot see them (a mixed batch at -j 8 held twice
// its budget).
void returnLargeBuffersWhenFreed()
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

}  // namespace

bool convertBatch(const std::vector<BatchFile>& files, int jobs, const ToolOptions& options)
{
    const int total = int(files.size());
    std::vector<int> failed;
    ProgressLine progress(total, !options.conversion.quiet);
    returnLargeBuffersWhenFreed();
    MemoryBudget memory(options.memoryLimit ? *options.memoryLimit : defaultBatchMemoryBudget());
    Converters converters(files, options.conversion, memory);
    converters.start(jobs);
    progress.draw(0);
    for (int done = 0; done < total;) {
        // Without a thread of its own, a file is converted here.
        if (!converters.anyThreads()) converters.takeOneHere();
        FinishedFile finished;
        if (converters.waitForOne(std::chrono::seconds(1), finished)) {
            progress.erase();
            printFinished(finished);
            if (!finished.succeeded) failed.push_back(finished.index);
            ++done;
        }
        progress.draw(done);
    }
    progress.erase();

    if (failed.empty()) {
        if (!options.conversion.quiet) std::printf("\nConverted %d of %d files\n", total, total);
        return true;
    }
    std::sort(failed.begin(), failed.end());
    std::printf("\nConverted %d of %d files; these failed:\n", total - int(failed.size()), total);
    for (const int index : failed) std::printf("  %s\n", files[size_t(index)].input.c_str());
    return false;
}
