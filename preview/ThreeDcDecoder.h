// Turns 3Dc blocks back into a viewable normal map.
#pragma once

#include "image/Image.h"
#include "preview/NormalMapFile.h"
#include "system/Status.h"

// Decodes `level` of a FORMAT_ATI2 image into `normals` as FORMAT_RGB8
// (R, G, B = X, Y, Z): X and Y from the halves of each block as `halves`
// says, and Z rebuilt as sqrt(1 - x^2 - y^2). Refused if `blocks` is not
// ATI2, does not hold the level, or the level is too large for a picture.
Status decodeThreeDc(const Image& blocks, Image& normals, BlockOrder halves = BlockOrder::Y_FIRST, int level = 0);
