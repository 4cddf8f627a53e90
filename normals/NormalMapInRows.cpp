#include "normals/NormalMapInRows.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "image/SampleDepth.h"
#include "normals/NormalMap.h"
#include "normals/SlopeKernels.h"
#include "system/HugePages.h"

namespace {

// Rows derived at a time, and told to the helper at a time.
constexpr int BAND_ROWS = 16;

// Below this many pixels the whole map is derived once the heights are in.
constexpr size_t PIXELS_WORTH_A_HELPER = size_t(1) << 18;

}  // namespace

NormalMapInRows::~NormalMapInRows()
{
    stop();
    std::free(normals_);
}

void NormalMapInRows::ready(const Image& image, int rows)
{
    if (!decided_) {
        decided_ = true;
        start(image);
    }
    if (&image != heights_) return;
    const bool tell = rows % BAND_ROWS == 0 || rows == image.height;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        readyRows_ = rows;
    }
    if (tell) rowsChanged_.notify_all();
}

// Starts the helper on `image`'s rows, or leaves the whole map to finish.
void NormalMapInRows::start(const Image& image)
{
    // The first and last `radius` rows wait for finish (wrapped edges join
    // them), so a band needs a picture of more rows than those.
    const bool worthIt = image.height > 2 * radius() && slopeSettingsUsable(settings_) &&
                         holdsHeights(image.format) &&
                         size_t(image.width) * size_t(image.height) >= PIXELS_WORTH_A_HELPER;
    if (!worthIt) return;
    normals_ = static_cast<unsigned char*>(allocateLarge(size_t(image.width) * size_t(image.height) * 3));
    if (!normals_) return;
    heights_ = &image;
    try {
        helper_ = std::thread([this] { deriveBands(true); });
    } catch (const std::system_error&) {
        heights_ = nullptr;
    }
}

void NormalMapInRows::abandon() { stop(); }

void NormalMapInRows::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
    }
    rowsChanged_.notify_all();
    if (helper_.joinable()) helper_.join();
    heights_ = nullptr;
}

// The rows a pixel's slope reads above and below it.
int NormalMapInRows::radius() const { return slopeKernelOf(settings_.filter).radius; }

// Takes bands of rows r to h - 1 - r in turn until none is left (r the
// kernel's radius). A band of rows [first, end) reads rows first - r to
// end - 1 + r, so it waits until they are final, unless `waitForRows` is
// false (every row is final).
void NormalMapInRows::deriveBands(bool waitForRows)
{
    const int reach = radius();
    const int innerEnd = heights_->height - reach;
    for (;;) {
        const int first = reach + nextBand_.fetch_add(1) * BAND_ROWS;
        if (first >= innerEnd) return;
        const int end = std::min(first + BAND_ROWS, innerEnd);
        if (waitForRows) {
            std::unique_lock<std::mutex> lock(mutex_);
            rowsChanged_.wait(lock, [&] { return stopped_ || readyRows_ >= end + reach; });
            if (stopped_) return;
        }
        deriveNormalRows(*heights_, order_, settings_, first, end, normals_);
    }
}

bool NormalMapInRows::finish(Image& heights)
{
    if (!heights_) return heights.toNormalMap(order_, DROP_HEIGHT, settings_);
    if (&heights != heights_ || !heights.pixels) return false;
    // A band that read a height that is no number derived nothing: no map.
    const size_t count = size_t(heights.width) * size_t(heights.height);
    if (!heightsAreFinite(heights.pixels, heightDepthOf(heights.format), count)) {
        stop();
        return false;
    }

    // Every row is in: the helper's last bands are shared with this thread.
    {
        std::lock_guard<std::mutex> lock(mutex_);
        readyRows_ = heights.height;
    }
    rowsChanged_.notify_all();
    deriveBands(false);
    helper_.join();
    const int reach = radius(), h = heights.height;
    deriveNormalRows(heights, order_, settings_, 0, reach, normals_);
    deriveNormalRows(heights, order_, settings_, h - reach, h, normals_);
    heights.adoptPixels(normals_, heights.width, heights.height, FORMAT_RGB8, OWNS_PIXELS, LEVEL_ZERO_ONLY);
    normals_ = nullptr;
    heights_ = nullptr;
    return true;
}
