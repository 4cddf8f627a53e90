// The normals a mip chain should hold: at level 0 the full-precision unit
// normals, at each level below the renormalised mean of the level-0 normals
// a texel covers. The footprint is the box chain's (image/BoxFilter.h): 2 x 2
// pixels, and on an odd side above 1 the last output takes the last three
// with weights 1, 2, 1, so a level-k texel's weights are those taps composed.
#pragma once

#include "bench/mipquality/UnitNormals.h"

// The next smaller level of weighted means, not renormalised: a mean of
// such means is then the weighted mean of the level-0 normals under it.
NormalLevel halveMeans(const NormalLevel& level);

// Every level of the chain from unit normals at level 0, each renormalised.
NormalChain referenceChain(const NormalLevel& levelZero);
