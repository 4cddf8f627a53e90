#include "tool/Batch.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "system/InterruptCleanup.h"
#include "tool/Workers.h"

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#else
#include <unistd.h>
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
        std::fprintf(stderr, "\r%s%s", line.c_str(), std::string(width_ > line.size() ? width_ - line.size() : 0, ' ').c_str());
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

void printFinished(const FinishedWorker& finished, const BatchFile& file)
{
    std::fputs(finished.out.c_str(), stdout);
    std::fflush(stdout);
    std::fputs(finished.err.c_str(), stderr);
    if (!finished.abnormalEnd.empty())
        std::fprintf(stderr, "%s: the conversion ended abnormally (%s)\n", file.input.c_str(), finished.abnormalEnd.c_str());
    std::fflush(stderr);
}

}  // namespace

bool convertBatch(const std::vector<BatchFile>& files, int jobs, const ToolOptions& options)
{
    installInterruptCleanup(endWorkers);
    const std::vector<std::string> conventions = workerArguments(options);
    const int total = int(files.size());
    std::vector<int> failed;
    ProgressLine progress(total, !options.conversion.quiet);
    Workers workers;
    int next = 0, done = 0;
    progress.draw(done);
    while (done < total) {
        while (next < total && workers.running() < jobs) {
            std::vector<std::string> arguments = conventions;
            for (const char* word : {"-o", files[next].output.c_str(), "--", files[next].input.c_str()})
                arguments.push_back(word);
            if (!workers.start(arguments, next)) {
                progress.erase();
                std::printf("Couldn't start a conversion of \"%s\"\n", files[next].input.c_str());
                failed.push_back(next);
                ++done;
            }
            ++next;
        }
        FinishedWorker finished;
        if (workers.waitForOne(1000, finished)) {
            progress.erase();
            printFinished(finished, files[finished.tag]);
            if (!finished.succeeded) failed.push_back(finished.tag);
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
    for (const int index : failed) std::printf("  %s\n", files[index].input.c_str());
    return false;
}
