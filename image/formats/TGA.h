// TGA decoding from memory; Image::loadTGA reads the file and calls this.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/LoadResult.h"
#include "image/formats/FileHead.h"

class PixelSink;

// Decodes a whole TGA file into `sink`, a row at a time in the order the
// file stores them. On failure the result says why.
LoadResult readTGA(const uint8_t* data, size_t size, PixelSink& sink);

// The refusals of readTGA that the file's head settles (see FileHead.h).
LoadResult checkTGAHeader(const FileHead& head, const PixelLimit& limit);
