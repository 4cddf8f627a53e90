// The compressor's whole job on one file, for its command line and for tests:
// read an uncompressed DDS file, encode it with its box-filtered chain as
// DXT5 and replace the file, through a temporary file beside it, so that a
// failure never leaves it changed or half-written. Only a regular file
// holding an uncompressed 24- or 32-bit DDS is taken, whatever its name.
#pragma once

#include <string>

#include "containers/DdsView.h"

// Whether the compressor takes a file of this layout: 24- or 32-bit colour
// pixels, not grey or packed layouts that the reader widens to the same format.
bool compressorTakes(const DdsLayout& layout);

// Empty on success; otherwise the reason, for the user, and the file is as it was.
std::string compressFileInPlace(const std::string& fileName, int threads);
