// DDS decoding from memory for heights (decodeDDS, the whole file as plain
// pixels, is declared with the file's view in image/DdsView.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/Image.h"
#include "image/LoadResult.h"

// As decodeDDS, but level 0 of 24- or 32-bit colour becomes 8-bit grey a
// strip at a time (the bytes Image::toGrayScale makes of it), so the file is
// never also held as 32-bit pixels. Other files as decodeDDS reads them.
// Rows are not told as they come: `rows` is never called.
LoadResult decodeDDSAsGreyHeights(const uint8_t* data, size_t size, bool useRGB, bool wantLevels, Image& image,
                                  DecodedRows* rows);
