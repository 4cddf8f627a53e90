// How decoded pixels become heights, in one loop over the sample type: the
// luma weights, one channel, or the mean of red, green and blue. The grey
// path (toGrayScale, GreyHeightSink) and the channel path (--height) both
// take their heights through it, so the two cannot drift apart.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/BlockDecoding.h"
#include "image/HeightSource.h"
#include "image/Image.h"

// How one height is made of a pixel's channels, and from which, as indices
// into the pixel: red, green and blue for LUMA and MEAN, the one channel
// three times for ONE.
struct HeightPick {
    enum Rule { LUMA, ONE, MEAN } rule;
    int at[3];
};

// The pick of `source` from pixels of `format`, colour in `order` (a packed
// 5-6-5 word unpacks to red, green, blue whatever the order). Grey stands
// for red, green and blue alike, so its luma and mean are itself; alpha is
// the last channel.
HeightPick heightPickOf(HeightSource source, PixelFormat format, ChannelOrder order);

// The format of the heights picked from pixels of `format`: 8-bit channels
// and 5-6-5 give 8-bit heights, 16-bit channels 16-bit ones and float
// channels float ones; FORMAT_NONE for pixels not taken apart here (blocks,
// half floats).
PixelFormat heightFormatOfPixels(PixelFormat format);

// `count` pixels of `format` to heights of heightFormatOfPixels(format) by
// `pick`, which names channels the format has. Integer heights are rounded
// to nearest, float ones keep their fraction. `heights` may be `pixels`
// itself: a height is never wider than its pixel, nor written before its
// pixel is read.
void pickHeights(const uint8_t* pixels, PixelFormat format, size_t count, const HeightPick& pick, uint8_t* heights);

// Every level of `image`'s blocks, `levels` of them, to 8-bit heights by
// `pick` (of RGBA texels), a row of blocks at a time, so a large level is
// never held as RGBA. False when memory runs out.
bool pickBlockHeights(const Image& image, BlockKind kind, int levels, const HeightPick& pick, uint8_t* heights);
