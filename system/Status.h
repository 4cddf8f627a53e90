// Why writing, deriving or running failed, as LoadResult says why a load
// did: a kind to act on and a sentence fragment for "<file>: <reason>".
#pragma once

#include <string>
#include <utility>

enum class StatusKind {
    OK,
    OUT_OF_MEMORY,  // an allocation failed, or a thread's stack could not be had
    SYSTEM_ERROR,   // the system refused: the message carries its reason (errno)
    REFUSED,        // this program will not do it: a device, a terminal, a size past a limit
    CHILD_FAILED,   // a program this one ran ended with a failure status or a signal
    NOT_STARTED,    // a program this one would run cannot be started
};

// The words for memory that ran out, whichever part of a run says so.
inline constexpr const char OUT_OF_MEMORY_REASON[] = "out of memory";

class Status {
public:
    Status() = default;  // success

    static Status outOfMemory() { return {StatusKind::OUT_OF_MEMORY, OUT_OF_MEMORY_REASON}; }
    // "<what>: <the system's words for errorNumber>", e.g. "cannot write: No space left on device".
    static Status systemError(const std::string& what, int errorNumber);
    static Status refused(std::string why) { return {StatusKind::REFUSED, std::move(why)}; }
    static Status childFailed(std::string how) { return {StatusKind::CHILD_FAILED, std::move(how)}; }
    static Status notStarted(std::string why) { return {StatusKind::NOT_STARTED, std::move(why)}; }

    explicit operator bool() const { return kind_ == StatusKind::OK; }
    StatusKind kind() const { return kind_; }
    // A sentence fragment for "<file>: <reason>"; empty on success.
    const std::string& message() const { return message_; }

private:
    Status(StatusKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

    StatusKind kind_ = StatusKind::OK;
    std::string message_;
};

// The system's words for an errno value, in the C locale's wording; safe on any thread.
std::string systemReason(int errorNumber);
