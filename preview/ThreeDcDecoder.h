// Turns 3Dc blocks back into a viewable normal map.
#pragma once

#include "image/Image.h"

// Decodes level 0 of a FORMAT_ATI2 image into `normals` as FORMAT_RGB8
// (R, G, B = X, Y, Z): X from the second half of each block, Y from the
// first, and Z rebuilt as sqrt(1 - x^2 - y^2). False if `blocks` is not ATI2.
bool decodeThreeDc(const Image& blocks, Image& normals);
