// TGA decoding from memory; Image::loadTGA reads the file and calls this.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/ImageSettings.h"
#include "image/LoadResult.h"

class DecodedRows;
class Image;

// Decodes a whole TGA file into `image`, a cleared record: sets width, height,
// format and pixels (room for the whole chain beyond MIPS_NONE). On failure
// the result says why, and the record holds no pixels.
LoadResult decodeTGA(const uint8_t* data, size_t size, const DecodeOptions& options, Image& image);
// The same, but colour becomes 8-bit grey as it is placed (the bytes
// Image::toGrayScale makes of it) for MIPS_NONE. `rows` is never called.
LoadResult decodeTGAAsGreyHeights(const uint8_t* data, size_t size, const DecodeOptions& options, Image& image,
                                  DecodedRows* rows);
