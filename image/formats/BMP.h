// BMP decoding from memory; Image::loadBMP reads the file and calls this.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/LoadResult.h"
#include "image/formats/FileHead.h"

class PixelSink;

// Decodes a whole BMP file into `sink`, a row at a time in the order the
// file stores them. On failure the result says why.
LoadResult readBMP(const uint8_t* data, size_t size, PixelSink& sink);

// The refusals of readBMP that the file's head settles (see FileHead.h).
LoadResult checkBMPHeader(const FileHead& head, const PixelLimit& limit);
