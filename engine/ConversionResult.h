// How a conversion ended: which step failed, a kind to act on, and a
// sentence fragment for "<file>: <reason>". The one result the engine's
// calls return.
#pragma once

#include <string>
#include <utility>

#include "image/LoadResult.h"
#include "system/Status.h"

// The step a conversion failed at; each has its own message in the tool.
enum class ConversionStep {
    NONE,      // converted
    READING,   // the input could not be read as a height map
    NAMING,    // an output would overwrite the input
    DERIVING,  // the heights could not become a normal map
    WRITING,   // an output could not be written
};

enum class FailureKind {
    NONE,
    INPUT_NOT_FOUND,   // no such file, or it cannot be opened
    NOT_REGULAR_FILE,  // a folder, FIFO or device
    UNKNOWN_KIND,      // no reader for the name
    UNSUPPORTED,       // a valid file, or pixels, of a kind that is not taken
    DAMAGED,           // the file breaks its format's rules or is cut short
    TOO_LARGE,         // beyond what can be held
    MISSING_CHANNEL,   // the heights were asked from a channel the file lacks
    OUT_OF_MEMORY,
    SYSTEM_ERROR,  // the system refused: the reason carries its words
    REFUSED,       // this conversion will not do it
};

class ConversionResult {
public:
    ConversionResult() = default;  // converted
    ConversionResult(ConversionStep step, FailureKind kind, std::string file, std::string reason)
        : step_(step), kind_(kind), file_(std::move(file)), reason_(std::move(reason))
    {}
    static ConversionResult ofLoad(const std::string& file, const LoadResult& loaded);
    static ConversionResult ofStatus(ConversionStep step, const std::string& file, const Status& status);

    explicit operator bool() const { return step_ == ConversionStep::NONE; }
    ConversionStep step() const { return step_; }
    FailureKind kind() const { return kind_; }
    // The file the failure is about: the input, or the output not written.
    const std::string& file() const { return file_; }
    // "<file>: <reason>" without the file; empty on success.
    const std::string& reason() const { return reason_; }
    std::string fragment() const { return file_ + ": " + reason_; }

private:
    ConversionStep step_ = ConversionStep::NONE;
    FailureKind kind_ = FailureKind::NONE;
    std::string file_, reason_;
};
