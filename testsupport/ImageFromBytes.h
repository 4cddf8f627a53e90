// Records built from bytes, and the bytes of a record's level, for tests,
// benchmarks and fuzz harnesses.
#pragma once

#include <cstddef>
#include <vector>

#include "image/Image.h"

// Makes `image` a width x height record of `format` over an owned C-heap
// buffer of level 0, or of the whole chain WITH_MIP_LEVELS (every level then
// counted as held). The buffer starts with `bytes`, cut to its size, and is
// zero after them. False, with the record cleared, when the size does not
// fit an int or memory runs out.
bool imageFromBytes(Image& image, int width, int height, PixelFormat format, const unsigned char* bytes, size_t size,
                    Levels levels = LEVEL_ZERO_ONLY);
bool imageFromBytes(Image& image, int width, int height, PixelFormat format, const std::vector<unsigned char>& bytes,
                    Levels levels = LEVEL_ZERO_ONLY);

// A copy of the bytes of a level the record holds.
std::vector<unsigned char> levelBytes(const Image& image, int level);
