// Mip-chain building: each level is the 2x2 box-filtered level above it,
// in place in the record's one buffer.
#include "image/Image.h"

#include <cstdlib>
#include <cstring>

#include "system/HugePages.h"

namespace {

// The source pixels (and weights, out of 4) that one output position takes
// along one side. Even sides pair pixels 2i and 2i + 1; a side of 1 uses its
// one pixel twice; on an odd side the last output also takes the last pixel,
// so nothing is dropped (weights 1, 2, 1).
struct Taps {
    int first;
    int count;
    int weights[3];
};

Taps tapsFor(int i, int size)
{
    if (size == 1) return {0, 1, {4, 0, 0}};
    if ((size & 1) && i == size / 2 - 1) return {2 * i, 3, {1, 2, 1}};
    return {2 * i, 2, {2, 2, 0}};
}

int nextSide(int side) { return side > 1 ? side / 2 : 1; }

// Outputs along a side that are plain pairs of source pixels: all but the
// last of an odd side, none of a side of 1.
int pairedOutputs(int side) { return side == 1 ? 0 : (side & 1 ? side / 2 - 1 : side / 2); }

// Calls emit(out, taps along x, taps along y) for every output pixel outside
// the first skipW x skipH outputs (which a caller has filled already).
template <typename Emit>
void forEachOutput(int w, int h, Emit emit, int skipW = 0, int skipH = 0)
{
    const int outW = nextSide(w), outH = nextSide(h);
    for (int y = 0; y < outH; ++y) {
        const Taps ty = tapsFor(y, h);
        for (int x = y < skipH ? skipW : 0; x < outW; ++x) emit(size_t(y) * outW + x, tapsFor(x, w), ty);
    }
}

// Weighted sum (weights total 16) of one field over the taps.
template <typename Field>
int64_t weightedSum(const Taps& tx, const Taps& ty, int w, Field field)
{
    int64_t sum = 0;
    for (int j = 0; j < ty.count; ++j)
        for (int i = 0; i < tx.count; ++i)
            sum += int64_t(ty.weights[j]) * tx.weights[i] * field(size_t(ty.first + j) * w + tx.first + i);
    return sum;
}

// The plain 2x2 means of the first pairsW x pairsH outputs, rounded half up,
// of the first `outChannels` of every `inChannels` bytes; fixed counts let
// the compiler vectorise the loop.
template <int inChannels, int outChannels = inChannels>
void pairMeans(unsigned char* dst, const unsigned char* src, int w, int pairsW, int pairsH, int outW)
{
    const size_t srcRow = size_t(w) * inChannels;
    for (int y = 0; y < pairsH; ++y) {
        const unsigned char* top = src + size_t(2 * y) * srcRow;
        const unsigned char* bottom = top + srcRow;
        unsigned char* out = dst + size_t(y) * outW * outChannels;
        for (int x = 0; x < pairsW; ++x, top += 2 * inChannels, bottom += 2 * inChannels, out += outChannels)
            for (int k = 0; k < outChannels; ++k)
                out[k] = (unsigned char)((top[k] + top[k + inChannels] + bottom[k] + bottom[k + inChannels] + 2) >> 2);
    }
}

// The outputs past the plain means, channel `channel` of `channels` into
// `dst` with `outChannels` bytes a pixel.
void filterEdges(unsigned char* dst, const unsigned char* src, int w, int h, int channels, int channel, int outChannels,
                 int pairsW, int pairsH)
{
    forEachOutput(
        w, h,
        [&](size_t out, const Taps& tx, const Taps& ty) {
            const int64_t sum = weightedSum(tx, ty, w, [&](size_t p) { return src[p * channels + channel]; });
            dst[out * outChannels] = (unsigned char)((sum + 8) >> 4);  // mean, half rounds up
        },
        pairsW, pairsH);
}

}  // namespace

void boxFilter8(unsigned char* dst, const unsigned char* src, int w, int h, int channels)
{
    // The bulk of every level is plain 2x2 means; only an odd last row or
    // column, or a side of 1, needs the general taps.
    int pairsW = pairedOutputs(w), pairsH = pairedOutputs(h);
    const int outW = nextSide(w);
    switch (channels) {
    case 1: pairMeans<1>(dst, src, w, pairsW, pairsH, outW); break;
    case 3: pairMeans<3>(dst, src, w, pairsW, pairsH, outW); break;
    case 4: pairMeans<4>(dst, src, w, pairsW, pairsH, outW); break;
    default: pairsW = pairsH = 0; break;  // every output through the general taps
    }
    for (int c = 0; c < channels; ++c) filterEdges(dst + c, src, w, h, channels, c, channels, pairsW, pairsH);
}

void boxFilter8Channel(unsigned char* dst, const unsigned char* src, int w, int h, int channels, int channel)
{
    int pairsW = pairedOutputs(w), pairsH = pairedOutputs(h);
    if (channels == 4) pairMeans<4, 1>(dst, src + channel, w, pairsW, pairsH, nextSide(w));
    else pairsW = pairsH = 0;
    filterEdges(dst, src, w, h, channels, channel, 1, pairsW, pairsH);
}

void boxFilterFloat(float* dst, const float* src, int w, int h, int channels)
{
    forEachOutput(w, h, [&](size_t out, const Taps& tx, const Taps& ty) {
        for (int c = 0; c < channels; ++c) {
            auto at = [&](size_t p) { return double(src[p * channels + c]); };
            double mean;
            if (tx.count < 3 && ty.count < 3) {
                // The plain 2x2 mean, summed in the order B, C, D, A.
                const int x1 = tx.count == 2 ? 1 : 0, y1 = ty.count == 2 ? 1 : 0;
                const size_t a = size_t(ty.first) * w + tx.first;
                const double A = at(a), B = at(a + x1), C = at(a + size_t(y1) * w), D = at(a + size_t(y1) * w + x1);
                mean = (B + C + D + A) * 0.25;
            } else {
                double sum = 0;
                for (int j = 0; j < ty.count; ++j)
                    for (int i = 0; i < tx.count; ++i)
                        sum += ty.weights[j] * tx.weights[i] * at(size_t(ty.first + j) * w + tx.first + i);
                mean = sum / 16.0;
            }
            dst[out * channels + c] = float(mean);
        }
    });
}

void boxFilter565(uint16_t* dst, const uint16_t* src, int w, int h)
{
    forEachOutput(w, h, [&](size_t out, const Taps& tx, const Taps& ty) {
        auto field = [&](int shift, int mask) {
            return int(weightedSum(tx, ty, w, [&](size_t p) { return (src[p] >> shift) & mask; }) >> 4);
        };
        dst[out] = uint16_t((field(11, 31) << 11) | (field(5, 63) << 5) | field(0, 31));
    });
}

void boxFilter16(uint16_t* dst, const uint16_t* src, int w, int h)
{
    forEachOutput(w, h, [&](size_t out, const Taps& tx, const Taps& ty) {
        dst[out] = uint16_t((weightedSum(tx, ty, w, [&](size_t p) { return src[p]; }) + 8) >> 4);  // half rounds up
    });
}

bool Image::createMipMaps()
{
    if (!hasBoxFilter(format) || !pixels || width < 1 || height < 1) return false;

    // A record that holds fewer levels than the chain grows to hold them all;
    // one that holds the chain (as readers allocate it) is filled in place.
    if (levelCount < getMipLevelCount()) {
        const int size = getMipMappedSize(0, ALL_LEVELS);
        if (size <= 0) return false;
        const int levelZero = getMipMappedSize(0, 1);
        if (!ownsPixels) {
            // A lent buffer cannot be grown in place; copy level 0 into one of our own.
            auto* own = static_cast<unsigned char*>(allocateLarge(size_t(size)));
            if (!own) return false;
            std::memcpy(own, pixels, size_t(levelZero));
            replacePixels(own);
        } else {
            // realloc has already freed the old block when it moved it.
            auto* grown = static_cast<unsigned char*>(std::realloc(pixels, size_t(size)));
            if (!grown) return false;
            pixels = grown;
        }
        levelCount = getMipLevelCount();
    }

    const int channels = getChannels(format);
    int w = width, h = height;
    unsigned char* source = pixels;
    while (w > 1 || h > 1) {
        const size_t levelBytes = size_t(w) * h * getBytesPerPixel(format);
        unsigned char* destination = source + levelBytes;
        if (format == FORMAT_RGB565)
            boxFilter565(reinterpret_cast<uint16_t*>(destination), reinterpret_cast<const uint16_t*>(source), w, h);
        else if (format == FORMAT_I16)
            boxFilter16(reinterpret_cast<uint16_t*>(destination), reinterpret_cast<const uint16_t*>(source), w, h);
        else if (format >= FORMAT_I32F && format <= FORMAT_RGBA32F)
            boxFilterFloat(reinterpret_cast<float*>(destination), reinterpret_cast<const float*>(source), w, h,
                           channels);
        else boxFilter8(destination, source, w, h, channels);
        w = nextSide(w);
        h = nextSide(h);
        source = destination;
    }
    return true;
}
