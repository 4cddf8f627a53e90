// DXT5 encoding of every level of an RGBA8 image (R, G, B, A in memory).
#pragma once

#include "Image.h"

// Fills `blocks` (getMipMappedSize(0, levelCount, FORMAT_DXT5) bytes) with
// the image's levels as DXT5 blocks. Blocks are spread over `threads`
// workers (0: one per core); the output does not depend on the count.
void encodeDxt5Levels(const Image& rgba, unsigned char* blocks, int threads);
