// PCX decoding from memory; Image::loadPCX reads the file and calls this.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/LoadResult.h"
#include "image/formats/FileHead.h"

class PixelSink;

// Decodes a whole PCX file into `sink`, a row at a time from the top. On
// failure the result says why.
LoadResult readPCX(const uint8_t* data, size_t size, PixelSink& sink);

// The refusals of readPCX that the file's head settles (see FileHead.h).
LoadResult checkPCXHeader(const FileHead& head, const PixelLimit& limit);
