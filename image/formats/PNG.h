// PNG decoding from memory; Image::loadPNG reads the file and calls this.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/LoadResult.h"
#include "image/formats/FileHead.h"

class PixelSink;

// Decodes a whole PNG file into `sink` as 8-bit grey, RGB or RGBA, or
// 16-bit grey without transparency as FORMAT_I16 with every bit
// (little-endian samples) when the sink keeps wide grey. Rows come one at a
// time, or whole for an interlaced file. On failure the result says why
// (libpng's message for a damaged file).
LoadResult readPNG(const uint8_t* data, size_t size, PixelSink& sink);

// The refusals of readPNG that the file's head settles (see FileHead.h).
LoadResult checkPNGHeader(const FileHead& head, const PixelLimit& limit);
