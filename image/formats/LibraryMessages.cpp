/*
 * Passes a library's message to the calling thread's innermost taker, or to stderr without one; a
 * check's messages can be held back and said only if it refuses.
 */
#include "image/formats/LibraryMessages.h"

#include <cstdio>
#include <vector>

namespace {

// Each thread reads its own files, so each has its own taker.
thread_local LibraryMessagesTo* current = nullptr;

}  // namespace

LibraryMessagesTo::LibraryMessagesTo(Sink sink) : sink_(std::move(sink)), outer_(current) { current = this; }

// Takers must end in reverse order of creation, on their own thread, or `current` is left
// dangling.
LibraryMessagesTo::~LibraryMessagesTo() { current = outer_; }

void sayLibraryMessage(const char* prefix, const char* message)
{
    const std::string line = std::string(prefix) + message + "\n";
    if (current) {
        // An empty sink drops the line; outer takers never see it.
        if (current->sink_) current->sink_(line);
        return;
    }
    std::fputs(line.c_str(), stderr);
}

LoadResult holdingLibraryMessages(const std::function<LoadResult()>& check)
{
    std::vector<std::string> lines;
    LoadResult result;
    {
        const LibraryMessagesTo held([&lines](const std::string& line) { lines.push_back(line); });
        result = check();
    }
    // `held` has ended by now, so these lines reach the outer taker instead of growing `lines`
    // mid-loop.
    if (!result)
        for (std::string& line : lines) {
            line.pop_back();  // the newline, which saying adds again
            sayLibraryMessage("", line.c_str());
        }
    return result;
}
