// TGA decoding from memory; Image::loadTGA reads the file and calls this.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/LoadResult.h"

class DecodedRows;
class Image;

// Decodes a whole TGA file into `image`, a cleared record: sets width, height,
// format and pixels (room for the whole chain when wantLevels). On failure
// the result says why, and the record holds no pixels.
LoadResult decodeTGA(const uint8_t* data, size_t size, bool useRGB, bool wantLevels, Image& image);
// The same, but colour becomes 8-bit grey as it is placed (the bytes
// Image::toGrayScale makes of it) unless wantLevels. `rows` is never called.
LoadResult decodeTGAAsGreyHeights(const uint8_t* data, size_t size, bool useRGB, bool wantLevels, Image& image,
                                  DecodedRows* rows);
