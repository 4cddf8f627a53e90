// What a KTX2 file's header says about its 3Dc (BC5) blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/LoadResult.h"
#include "preview/NormalMapFile.h"

// Checks that the whole file at `data` holds BC5 UNORM blocks, which are X
// first, and sets where +Y points when the file says.
LoadResult describeKtx2NormalMap(const uint8_t* data, size_t size, NormalMapFile& file);
