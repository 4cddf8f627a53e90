// JPEG decoding from memory; Image::loadJPEG reads the file and calls this.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/ImageSettings.h"
#include "image/LoadResult.h"

class Image;

// Decodes a whole JPEG file into `image`, a cleared record, as 8-bit grey,
// RGB, or RGBA for grey with alpha and for CMYK as four channels (room for
// the whole chain beyond MIPS_NONE). On failure the result says why
// (libjpeg's message for a damaged file), and the record holds no pixels.
LoadResult decodeJPEG(const uint8_t* data, size_t size, const DecodeOptions& options, Image& image);
