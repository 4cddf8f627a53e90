// TIFF decoding from memory, through libtiff.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/LoadResult.h"
#include "image/formats/FileHead.h"

class PixelSink;

// Decodes the first picture of a TIFF file (strips or tiles, one plane or
// separate planes, any compression libtiff reads) into `sink` a row at a
// time: grey or RGB, with alpha when the sink takes channels apart. 8- and
// 16-bit unsigned samples stay 8 and 16 bits (16-bit grey is read as 8
// bits when the sink keeps no wide grey); 16- and 32-bit float samples
// become float pixels, and 32-bit unsigned ones the floats v / 4294967295.
// libtiff's errors are the reason for a damaged file; its warnings are said
// through sayLibraryMessage.
LoadResult readTIFF(const uint8_t* data, size_t size, PixelSink& sink);

// The refusals of readTIFF that the file's head settles (see FileHead.h).
LoadResult checkTIFFHeader(const FileHead& head, const PixelLimit& limit);
