// Small pieces shared by the readers that decode whole files from memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "image/ChannelSwap.h"
#include "image/Image.h"
#include "image/LoadResult.h"

// Ends a decode: a record that failed keeps no pixel buffer, so a refused
// file never leaves half-converted pixels behind.
LoadResult finishDecoding(Image& image, LoadResult result);

class PixelSink;

// A format's reader: decodes a whole file from memory into the sink.
using Reader = LoadResult (*)(const uint8_t* data, size_t size, PixelSink& sink);

// Image::loadDDS and the like: the file read, decoded as plain pixels.
bool loadWithReader(Image& image, Reader read, const char* fileName, ChannelOrder order, Levels levels);

// Sizes a scratch buffer; false rather than an exception when memory runs out.
inline bool tryResize(std::vector<uint8_t>& buffer, size_t size)
{
    try {
        buffer.resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
