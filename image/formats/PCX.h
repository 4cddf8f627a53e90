// PCX decoding from memory; Image::loadPCX reads the file and calls this.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/ImageSettings.h"
#include "image/LoadResult.h"

class Image;

// Decodes a whole PCX file into `image`, a cleared record: sets width, height,
// format and pixels (room for the whole chain beyond MIPS_NONE). On failure
// the result says why, and the record holds no pixels.
LoadResult decodePCX(const uint8_t* data, size_t size, const DecodeOptions& options, Image& image);
