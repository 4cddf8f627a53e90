// Heights taken from one channel of decoded pixels (or the mean of red,
// green and blue), at the depth of the channels (image/HeightPicks.h):
// 8-bit, 16-bit (FORMAT_I16, little-endian) or float (FORMAT_I32F). Luma
// heights come the grey path's way (GreyHeightSink, toGrayScale).
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/HeightSource.h"
#include "image/Image.h"
#include "image/LoadResult.h"

// The channels pixels of `format` hold when the reader says nothing else:
// BC1 has its one-bit alpha, BC5 (ATI2) red and green only.
ChannelsHeld channelsOfFormat(PixelFormat format);

// Replaces the record's pixels, every level it holds, by their heights;
// blocks are decoded first. A record already of heights stays as it is.
// Unsupported for pixels that cannot be taken apart (half floats), out of
// memory when the new buffer cannot be had.
LoadResult toHeightChannel(Image& image, HeightSource source, ChannelOrder order);

// Refuses float heights any of which is not a finite number (NaN,
// infinity), whatever levels the record holds: no slope can be taken
// across one. Integer heights always pass.
LoadResult finiteHeights(const Image& image);
