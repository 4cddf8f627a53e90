// Resampling of level 0 with nearest-sample, bilinear or bicubic filters, in
// integer fixed point. Neighbours beyond an edge repeat the edge pixel.
#include "image/Image.h"

#include <cstdlib>

namespace {

// Fixed-point source position of target index i: (srcSize - 1) * i * scale /
// (dstSize - 1), exact for every size; a target side of 1 samples position 0.
int64_t sourcePosition(int srcSize, int dstSize, int i, int scale)
{
    // Without this a target side of 1 would divide by zero below.
    if (dstSize <= 1) return 0;
    // Widened to 64 bits before multiplying. Both ends map onto each other: going from 4 to 7
    // pixels at scale 256, index 1 gives 3 * 256 / 6 = 128, half a pixel in, and index 6 gives
    // 768, exactly pixel 3.
    return int64_t(srcSize - 1) * i * scale / (dstSize - 1);
}

int clampIndex(int64_t i, int size) { return int(i < 0 ? 0 : (i >= size ? size - 1 : i)); }

// Cubic convolution (a = -1) in 7-bit fixed point; t is 0..127.
int64_t cubic(int64_t p0, int64_t p1, int64_t p2, int64_t p3, int64_t t)
{
    // Three multiplications by t, of 7 bits each, make the 21 bits shifted out. At t = 0 the
    // result is p1. It can leave 0..255: samples 0, 100, 100, 0 at t = 64 give 125.
    return ((((p0 - p1) * 128 + (t - 128) * (p3 - p2 + p1 - p0)) * t + (p2 - p0) * (1 << 14)) * t + p1 * (1 << 21)) >>
           21;
}

struct Source {
    const unsigned char* pixels;
    int width, height, channels;

    int at(int64_t x, int64_t y, int channel) const
    {
        // The filters ask for neighbours outside the picture, such as column -1; clamping here is
        // what repeats the edge pixel.
        const size_t index = (size_t(clampIndex(y, height)) * width + clampIndex(x, width)) * channels;
        return pixels[index + channel];
    }
};

void resampleNearest(const Source& src, unsigned char* dst, int newWidth, int newHeight)
{
    for (int y = 0; y < newHeight; ++y) {
        // At scale 1 the division drops the fraction, so the sample at or before the position is
        // taken: 4 rows to 3 picks rows 0, 1 and 3.
        const int64_t sy = sourcePosition(src.height, newHeight, y, 1);
        for (int x = 0; x < newWidth; ++x) {
            const int64_t sx = sourcePosition(src.width, newWidth, x, 1);
            for (int k = 0; k < src.channels; ++k) *dst++ = (unsigned char)src.at(sx, sy, k);
        }
    }
}

void resampleLinear(const Source& src, unsigned char* dst, int newWidth, int newHeight)
{
    for (int y = 0; y < newHeight; ++y) {
        int64_t fy = sourcePosition(src.height, newHeight, y, 256);
        // The last row thus blends 255 parts of the bottom source row with 1 part of the row
        // above. For a target height of 1, fy becomes -1 and both rows clamp to row 0.
        if (y == newHeight - 1) fy -= 1;  // keeps row iy + 1 inside the source
        const int64_t iy = fy >> 8, ty = fy & 255;
        for (int x = 0; x < newWidth; ++x) {
            const int64_t fx = sourcePosition(src.width, newWidth, x, 256);
            const int64_t ix = fx >> 8, tx = fx & 255;
            for (int k = 0; k < src.channels; ++k) {
                // The four weights add up to 256 * 256, so the shift by 16 brings the result back
                // to 0..255 with no clamping needed.
                const int64_t value =
                    (src.at(ix, iy, k) * (256 - tx) * (256 - ty) + src.at(ix + 1, iy, k) * tx * (256 - ty) +
                     src.at(ix, iy + 1, k) * (256 - tx) * ty + src.at(ix + 1, iy + 1, k) * tx * ty) >>
                    16;
                *dst++ = (unsigned char)value;
            }
        }
    }
}

void resampleBicubic(const Source& src, unsigned char* dst, int newWidth, int newHeight)
{
    for (int y = 0; y < newHeight; ++y) {
        const int64_t fy = sourcePosition(src.height, newHeight, y, 128);
        const int64_t iy = fy >> 7, ty = fy & 127;
        for (int x = 0; x < newWidth; ++x) {
            const int64_t fx = sourcePosition(src.width, newWidth, x, 128);
            const int64_t ix = fx >> 7, tx = fx & 127;
            for (int k = 0; k < src.channels; ++k) {
                // Four horizontal passes feed one vertical pass. Their results stay unclamped, so
                // overshoot carries through and only the final value is limited.
                int64_t rows[4];
                for (int r = 0; r < 4; ++r) {
                    const int64_t row = iy - 1 + r;
                    rows[r] = cubic(src.at(ix - 1, row, k), src.at(ix, row, k), src.at(ix + 1, row, k),
                                    src.at(ix + 2, row, k), tx);
                }
                const int64_t value = cubic(rows[0], rows[1], rows[2], rows[3], ty);
                *dst++ = (unsigned char)(value < 0 ? 0 : (value > 255 ? 255 : value));
            }
        }
    }
}

}  // namespace

bool Image::resize(int newWidth, int newHeight, ResizeFilter filter)
{
    if (!canResample(format) || !pixels || width < 1 || height < 1) return false;
    if (newWidth < 1 || newHeight < 1) return false;
    if (filter != FILTER_NEAREST && filter != FILTER_LINEAR && filter != FILTER_BICUBIC) return false;

    const int channels = getChannels(format);
    const int64_t size = int64_t(newWidth) * newHeight * channels;
    if (size > 0x7fffffff) return false;
    auto* buffer = static_cast<unsigned char*>(std::malloc(size_t(size)));
    if (!buffer) return false;

    // Sampling reads the old pixels and sides, so these members may change only once the buffer is
    // filled.
    const Source src = {pixels, width, height, channels};
    if (filter == FILTER_NEAREST) resampleNearest(src, buffer, newWidth, newHeight);
    else if (filter == FILTER_LINEAR) resampleLinear(src, buffer, newWidth, newHeight);
    else resampleBicubic(src, buffer, newWidth, newHeight);

    replacePixels(buffer);
    width = newWidth;
    height = newHeight;
    // The new buffer holds level 0 alone.
    levelCount = 1;
    return true;
}
