// Heights taken from one channel of decoded pixels (or the mean of red,
// green and blue): 16-bit channels give 16-bit heights (FORMAT_I16,
// little-endian), the rest 8-bit ones (FORMAT_I8). Luma heights are the
// grey path's (GreyHeightSink, toGrayScale), not these: given LUMA, these
// functions read the mean.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/HeightSource.h"
#include "image/Image.h"
#include "image/LoadResult.h"

// The channels pixels of `format` hold when the reader says nothing else:
// BC1 has its one-bit alpha, BC5 (ATI2) red and green only.
ChannelsHeld channelsOfFormat(PixelFormat format);

// The format of the heights of pixels of `format` that arrive a row at a
// time; FORMAT_NONE for those taken whole or not at all.
PixelFormat rowHeightFormat(PixelFormat format);

// `count` pixels of `format` (colour in `order`) to heights of
// rowHeightFormat(format). The format must hold the channel read.
void heightsOfRow(const uint8_t* pixels, PixelFormat format, ChannelOrder order, size_t count, HeightSource source,
                  uint8_t* heights);

// Replaces the record's pixels, every level it holds, by their heights;
// blocks are decoded first. A record already of heights stays as it is.
// Unsupported for pixels that cannot be taken apart (floating point),
// out of memory when the new buffer cannot be had.
LoadResult toHeightChannel(Image& image, HeightSource source, ChannelOrder order);
