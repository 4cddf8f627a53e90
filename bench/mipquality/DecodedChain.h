// Every level of a 3Dc/BC5 file (DDS or KTX2) decoded to unit normals as a
// shader rebuilds them: X and Y from the exact levels of their interpolated-
// alpha blocks in real numbers (a byte b standing for b / 127.5 - 1), Z as
// sqrt(max(0, 1 - X^2 - Y^2)), and the three then normalised.
#pragma once

#include <string>

#include "bench/mipquality/UnitNormals.h"

// How the file's channels map to this tool's X and Y: another writer's
// may lean the other way (the preview takes KTX2 and DDS files' own order).
struct ChannelSigns {
    bool negateX = false, negateY = false;
};

// The chain, or an empty one with `error` saying why: not a 3Dc/BC5 file,
// or one without its whole mip chain.
NormalChain decodeNormalFile(const char* fileName, ChannelSigns signs, std::string& error);
