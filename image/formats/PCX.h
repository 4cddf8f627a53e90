// PCX decoding from memory; Image::loadPCX reads the file and calls this.
#pragma once

#include <cstddef>
#include <cstdint>

class Image;

// Decodes a whole PCX file into `image`, a cleared record: sets width, height,
// format and pixels (room for the whole chain when wantLevels). False for a
// file it cannot read completely; the record then holds no pixels.
bool decodePCX(const uint8_t* data, size_t size, bool useRGB, bool wantLevels, Image& image);
