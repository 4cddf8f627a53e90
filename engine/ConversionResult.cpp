/*
 * Turns the outcome of a load or a system call into the engine's single result type. Success
 * becomes a default result, which tests true; a failure keeps its file and reason text and has its
 * kind translated by one of two switches.
 */
#include "engine/ConversionResult.h"

namespace {

FailureKind kindOf(LoadFailure failure)
{
    switch (failure) {
    case LoadFailure::NONE: return FailureKind::NONE;
    case LoadFailure::NOT_FOUND: return FailureKind::INPUT_NOT_FOUND;
    case LoadFailure::NOT_REGULAR_FILE: return FailureKind::NOT_REGULAR_FILE;
    case LoadFailure::UNKNOWN_EXTENSION: return FailureKind::UNKNOWN_KIND;
    case LoadFailure::UNSUPPORTED: return FailureKind::UNSUPPORTED;
    case LoadFailure::DAMAGED: return FailureKind::DAMAGED;
    case LoadFailure::TOO_LARGE: return FailureKind::TOO_LARGE;
    case LoadFailure::OUT_OF_MEMORY: return FailureKind::OUT_OF_MEMORY;
    case LoadFailure::MISSING_CHANNEL: return FailureKind::MISSING_CHANNEL;
    }
    // The switch has no default, so a compiler can warn when a new LoadFailure lacks a case; only
    // a value outside the enumeration gets here.
    return FailureKind::DAMAGED;
}

FailureKind kindOf(StatusKind kind)
{
    switch (kind) {
    case StatusKind::OK: return FailureKind::NONE;
    case StatusKind::OUT_OF_MEMORY: return FailureKind::OUT_OF_MEMORY;
    case StatusKind::SYSTEM_ERROR: return FailureKind::SYSTEM_ERROR;
    case StatusKind::REFUSED:
    // The engine runs no programs; a caller's writer may, and its failure is a refusal here.
    case StatusKind::CHILD_FAILED:
    case StatusKind::NOT_STARTED: return FailureKind::REFUSED;
    }
    return FailureKind::REFUSED;
}

}  // namespace

ConversionResult ConversionResult::ofLoad(const std::string& file, const LoadResult& loaded)
{
    if (loaded) return ConversionResult();
    // A load can only fail while reading, so the step is fixed here, whereas ofStatus has to be
    // told its step.
    return ConversionResult(ConversionStep::READING, kindOf(loaded.failure()), file, loaded.reason());
}

ConversionResult ConversionResult::ofStatus(ConversionStep step, const std::string& file, const Status& status)
{
    if (status) return ConversionResult();
    return ConversionResult(step, kindOf(status.kind()), file, status.message());
}
