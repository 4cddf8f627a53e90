// PNG decoding from memory; Image::loadPNG reads the file and calls this.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/ImageSettings.h"
#include "image/LoadResult.h"

class DecodedRows;
class Image;

// Decodes a whole PNG file into `image`, a cleared record, as 8-bit grey, RGB
// or RGBA (room for the whole chain beyond MIPS_NONE). On failure the result
// says why (libpng's message for a damaged file), and the record holds no pixels.
LoadResult decodePNG(const uint8_t* data, size_t size, const DecodeOptions& options, Image& image);
// The same, but 16-bit grey without transparency comes back as FORMAT_I16
// with every bit (little-endian samples); other layouts as decodePNG reads them.
LoadResult decodePNGKeepingWideGrey(const uint8_t* data, size_t size, const DecodeOptions& options, Image& image);
// The same, but a file without interlacing is decoded row by row: colour
// rows become 8-bit grey as they come (the bytes Image::toGrayScale makes),
// and `rows` (may be null) is told of each. Other files as
// decodePNGKeepingWideGrey reads them.
LoadResult decodePNGAsGreyHeights(const uint8_t* data, size_t size, const DecodeOptions& options, Image& image,
                                  DecodedRows* rows);
