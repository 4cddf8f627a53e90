// Why a load failed, for the people who have to act on it: a file that is
// missing, of a kind no reader handles, of a kind a reader knows but does
// not take, damaged, or beyond what can be held.
#pragma once

#include <string>
#include <utility>

#include "system/Status.h"

enum class LoadFailure {
    NONE,
    NOT_FOUND,          // no such file, or it cannot be opened
    NOT_REGULAR_FILE,   // a folder, FIFO or device
    UNKNOWN_EXTENSION,  // no reader for the name
    UNSUPPORTED,        // a valid file of a kind this reader does not take
    DAMAGED,            // the file breaks its format's rules or is cut short
    TOO_LARGE,          // sizes beyond what a record can hold
    OUT_OF_MEMORY,
    MISSING_CHANNEL,  // a valid file without the channel heights were asked from
};

class LoadResult {
public:
    LoadResult() = default;  // success

    static LoadResult notFound() { return {LoadFailure::NOT_FOUND, "the file cannot be opened"}; }
    static LoadResult notRegularFile() { return {LoadFailure::NOT_REGULAR_FILE, "not a regular file"}; }
    static LoadResult unknownExtension() { return {LoadFailure::UNKNOWN_EXTENSION, "no reader for this extension"}; }
    static LoadResult unsupported(std::string what) { return {LoadFailure::UNSUPPORTED, std::move(what)}; }
    static LoadResult missingChannel(const std::string& channel)
    {
        return {LoadFailure::MISSING_CHANNEL, "has no " + channel + " channel"};
    }
    static LoadResult damaged(std::string what) { return {LoadFailure::DAMAGED, std::move(what)}; }
    static LoadResult tooLarge(std::string what) { return {LoadFailure::TOO_LARGE, std::move(what)}; }
    static LoadResult outOfMemory() { return {LoadFailure::OUT_OF_MEMORY, OUT_OF_MEMORY_REASON}; }

    explicit operator bool() const { return failure_ == LoadFailure::NONE; }
    LoadFailure failure() const { return failure_; }
    // A sentence fragment for "<file>: <reason>"; empty on success.
    const std::string& reason() const { return reason_; }

private:
    LoadResult(LoadFailure failure, std::string reason) : failure_(failure), reason_(std::move(reason)) {}

    LoadFailure failure_ = LoadFailure::NONE;
    std::string reason_;
};
