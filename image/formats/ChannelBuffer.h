// Buffers for decoded pixels whose channel count names no pixel format (grey
// with alpha, unusual JPEG component counts). Such a record keeps
// FORMAT_NONE, so Image::allocatePixels cannot size it; this sizes it by the
// channel count instead, level 0 or the whole chain, never too small.
#pragma once

#include "../CheckedSize.h"
#include "../Image.h"

#include <cstdlib>

inline bool allocateByChannels(Image& image, int channels, bool wantLevels)
{
    if (image.width <= 0 || image.height <= 0 || channels <= 0) return false;
    const int pixelCount = image.getPixelCount(0, wantLevels ? ALL_LEVELS : 1);
    int64_t size;
    if (pixelCount <= 0 || !checkedMul(pixelCount, channels, size)) return false;
    auto* buffer = static_cast<unsigned char*>(std::calloc(size_t(size), 1));
    if (!buffer) return false;
    if (image.ownsPixels) std::free(image.pixels);
    image.pixels = buffer;
    image.ownsPixels = true;
    return true;
}

// The buffer for `channels` 8-bit channels: through the format table when the
// format is known, by the channel count otherwise.
inline bool allocateDecodedPixels(Image& image, int channels, bool wantLevels)
{
    if (image.format != FORMAT_NONE) return image.allocatePixels(wantLevels);
    return allocateByChannels(image, channels, wantLevels);
}
