// DDS decoding from memory (decodeDDS, the whole file as plain pixels for
// programs outside the image library, is declared with the file's view in
// containers/DdsView.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/LoadResult.h"
#include "image/formats/FileHead.h"

class PixelSink;

// Decodes a whole DDS file into `sink`: level 0 of plain pixels a row at a
// time, the levels the file holds (when the sink wants levels) or blocks
// all at once. On failure the result says why.
LoadResult readDDS(const uint8_t* data, size_t size, PixelSink& sink);

// The refusals of readDDS that the file's head settles (see FileHead.h).
LoadResult checkDDSHeader(const FileHead& head, const PixelLimit& limit);
