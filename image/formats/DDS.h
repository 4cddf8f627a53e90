// DDS decoding from memory, and the header for programs that write DDS
// level data themselves, a level at a time, instead of from one record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../Image.h"
#include "../LoadResult.h"

// Decodes a whole DDS file into `image`, a cleared record, with the levels
// the file holds when wantLevels (room for the whole chain for plain
// pixels). On failure the result says why, and the record holds no pixels.
LoadResult decodeDDS(const uint8_t* data, size_t size, bool useRGB, bool wantLevels, Image& image);

constexpr int DDS_HEADER_SIZE = 128;

// The 128 bytes (magic included) that saveDDS writes ahead of `levelCount`
// levels of the format. False for a format the writer does not take.
bool buildDDSHeader(uint8_t header[128], int width, int height, int levelCount, PixelFormat format);
