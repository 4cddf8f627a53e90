// DDS decoding from memory, and the header for programs that write DDS
// level data themselves, a level at a time, instead of from one record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/Image.h"
#include "image/LoadResult.h"

// Decodes a whole DDS file into `image`, a cleared record, with the levels
// the file holds beyond MIPS_NONE (room for the whole chain for plain
// pixels). On failure the result says why, and the record holds no pixels.
LoadResult decodeDDS(const uint8_t* data, size_t size, const DecodeOptions& options, Image& image);

// The same, but level 0 of 24- or 32-bit colour becomes 8-bit grey a strip
// at a time (the bytes Image::toGrayScale makes of it), so the file is never
// also held as 32-bit pixels. Other files as decodeDDS reads them. Rows are
// not told as they come: `rows` is never called.
LoadResult decodeDDSAsGreyHeights(const uint8_t* data, size_t size, const DecodeOptions& options, Image& image,
                                  DecodedRows* rows);

constexpr int DDS_HEADER_SIZE = 128;

// The 128 bytes (magic included) that saveDDS writes ahead of `levelCount`
// levels of the format. False for a format the writer does not take.
bool buildDDSHeader(uint8_t header[128], int width, int height, int levelCount, PixelFormat format);
