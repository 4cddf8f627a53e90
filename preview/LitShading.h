// The normal map as a lit surface: a glance tells whether bumps stand out
// or sink in, which a picture of X and Y in red and green does not.
#pragma once

#include "image/Image.h"
#include "preview/NormalMapFile.h"

// Lambert shading (N . L, no less than 0) of decodeThreeDc's picture into
// `grey` as FORMAT_I8, lit from the upper left of the picture and toward
// the viewer. `yDirection` says where the picture's +Y points, so a hill
// shows lit on its upper-left flank whichever convention made it. False
// if `normals` is not RGB8 or memory runs out.
bool shadeFromUpperLeft(const Image& normals, YDirection yDirection, Image& grey);
