// KTX2 decoding from memory (the file's parsed view, for programs outside
// the image library, is containers/Ktx2View.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/LoadResult.h"
#include "image/formats/FileHead.h"

class PixelSink;

// Decodes a whole KTX2 file into `sink`: level 0 of plain pixels a row at a
// time, or the levels the file holds (when the sink wants levels) and
// blocks all at once. Rows and columns come in the picture's order, as the
// file's orientation says. On failure the result says why.
LoadResult readKTX2(const uint8_t* data, size_t size, PixelSink& sink);

// The refusals of readKTX2 that the file's head settles (see FileHead.h).
LoadResult checkKTX2Header(const FileHead& head, const PixelLimit& limit);
