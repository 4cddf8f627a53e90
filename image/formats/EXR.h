// OpenEXR decoding from memory, through the OpenEXR library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/LoadResult.h"
#include "image/formats/FileHead.h"

class PixelSink;

// Decodes a single-part, flat OpenEXR file (scanline or tiled, any
// compression the library reads; half, float and uint channels) into
// `sink` as float pixels a row at a time: R, G and B (FORMAT_RGB32F), or Y
// (FORMAT_I32F), with A when the sink takes channels apart. uint samples
// become v / 4294967295. Deep and multi-part files are refused as
// unsupported; the library's errors are the reason for a damaged file.
LoadResult readEXR(const uint8_t* data, size_t size, PixelSink& sink);

// The refusals of readEXR that the file's head settles (see FileHead.h).
LoadResult checkEXRHeader(const FileHead& head, const PixelLimit& limit);
