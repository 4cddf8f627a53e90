// Why a load failed, for the people who have to act on it: a file that is
// missing, of a kind no reader handles, of a kind a reader knows but does
// not take, damaged, or beyond what can be held.
#pragma once

#include <string>
#include <utility>

enum class LoadFailure {
    None,
    NotFound,          // no such file, or it cannot be opened
    NotRegularFile,    // a folder, FIFO or device
    UnknownExtension,  // no reader for the name
    Unsupported,       // a valid file of a kind this reader does not take
    Damaged,           // the file breaks its format's rules or is cut short
    TooLarge,          // sizes beyond what a record can hold
    OutOfMemory,
};

class LoadResult {
public:
    LoadResult() = default;  // success

    static LoadResult notFound() { return {LoadFailure::NotFound, "the file cannot be opened"}; }
    static LoadResult notRegularFile() { return {LoadFailure::NotRegularFile, "not a regular file"}; }
    static LoadResult unknownExtension() { return {LoadFailure::UnknownExtension, "no reader for this extension"}; }
    static LoadResult unsupported(std::string what) { return {LoadFailure::Unsupported, std::move(what)}; }
    static LoadResult damaged(std::string what) { return {LoadFailure::Damaged, std::move(what)}; }
    static LoadResult tooLarge(std::string what) { return {LoadFailure::TooLarge, std::move(what)}; }
    static LoadResult outOfMemory() { return {LoadFailure::OutOfMemory, "not enough memory"}; }

    explicit operator bool() const { return failure_ == LoadFailure::None; }
    LoadFailure failure() const { return failure_; }
    // A sentence fragment for "<file>: <reason>"; empty on success.
    const std::string& reason() const { return reason_; }

private:
    LoadResult(LoadFailure failure, std::string reason) : failure_(failure), reason_(std::move(reason)) {}

    LoadFailure failure_ = LoadFailure::None;
    std::string reason_;
};
