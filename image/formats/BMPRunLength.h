// Run-length coded BMP pixels (RLE8 and RLE4) expanded to one palette index
// a pixel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/LoadResult.h"

// Expands `data` into `indices`, `width` x `rows` bytes, bottom row first as
// the file stores them. Pixels the file skips (by ending rows or the picture
// early, or moving past them) keep what `indices` held. A run or move that
// leaves the picture is damage; data that ends without its end mark is not.
LoadResult expandRunLength(const uint8_t* data, size_t size, int bitsPerIndex, size_t width, size_t rows,
                           uint8_t* indices);
