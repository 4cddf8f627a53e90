// JPEG decoding from memory; Image::loadJPEG reads the file and calls this.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/LoadResult.h"
#include "image/formats/FileHead.h"

class PixelSink;

// Decodes a whole JPEG file into `sink` a row at a time from the top, as
// 8-bit grey, RGB, or RGBA for grey with alpha and for CMYK as four
// channels. On failure the result says why (libjpeg's message for a
// damaged file).
LoadResult readJPEG(const uint8_t* data, size_t size, PixelSink& sink);

// The refusals of readJPEG that the file's head settles (see FileHead.h).
LoadResult checkJPEGHeader(const FileHead& head, const PixelLimit& limit);
