#include "tool/BatchMemory.h"

#include <filesystem>
#include <system_error>

#include "image/formats/PictureSides.h"
#include "system/PhysicalMemory.h"

namespace {

// Bytes a pixel of level 0 costs at a conversion's peak, measured on
// 2048 x 2048 and 4096 x 4096 maps of every kind and rounded up about
// half as much again: heights (up to 4 bytes for float ones), the normal
// map's 3, the chain's planes and bands.
constexpr double BYTES_PER_PIXEL = 6.0;
// KTX2 gathers every level's blocks before it writes (1.33 bytes a pixel).
constexpr double KTX2_BYTES_PER_PIXEL = 1.5;
// The renormalised levels keep level 1 as floats (3 a pixel of level 0).
constexpr double NORMALIZE_BYTES_PER_PIXEL = 4.0;
// The external compressor's channel file and its blocks, in its own process.
constexpr double COMPRESSOR_BYTES_PER_PIXEL = 6.0;
// Buffers that do not grow with the picture: rows, tables, a thread's stack.
constexpr uint64_t FIXED_BYTES = uint64_t(2) << 20;

uint64_t fileBytesOf(const std::string& name)
{
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(name, error);
    return error ? 0 : uint64_t(size);
}

}  // namespace

uint64_t defaultBatchMemoryBudget() { return physicalMemoryBytes() / 100 * DEFAULT_BATCH_MEMORY_PERCENT; }

uint64_t estimatedConversionBytes(const std::string& inputName, const ConversionSettings& settings)
{
    const uint64_t fileBytes = fileBytesOf(inputName);
    PictureSides sides;
    if (!readPictureSides(inputName.c_str(), sides, settings.raw)) return fileBytes + FIXED_BYTES;
    double perPixel = BYTES_PER_PIXEL;
    if (settings.container == Container::KTX2) perPixel += KTX2_BYTES_PER_PIXEL;
    if (settings.mips == MipFilter::NORMALIZE) perPixel += NORMALIZE_BYTES_PER_PIXEL;
    if (settings.encoder == Encoder::EXTERNAL_COMPRESSOR) perPixel += COMPRESSOR_BYTES_PER_PIXEL;
    const double pixels = double(sides.width) * double(sides.height);
    return fileBytes + FIXED_BYTES + uint64_t(pixels * perPixel);
}

void MemoryBudget::take(uint64_t bytes)
{
    std::unique_lock<std::mutex> lock(mutex_);
    const uint64_t ticket = nextTicket_++;
    changed_.wait(
        lock, [&] { return ticket == serving_ && (budget_ == 0 || inFlight_ == 0 || inFlight_ + bytes <= budget_); });
    ++serving_;
    inFlight_ += bytes;
    if (inFlight_ > mostInFlight_) mostInFlight_ = inFlight_;
    changed_.notify_all();  // the next in line may fit too
}

void MemoryBudget::give(uint64_t bytes)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        inFlight_ -= bytes;
    }
    changed_.notify_all();
}

uint64_t MemoryBudget::mostInFlight() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return mostInFlight_;
}

uint64_t MemoryBudget::waiting() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return nextTicket_ - serving_;
}
