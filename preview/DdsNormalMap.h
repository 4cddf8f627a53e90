// What a DDS file's header says about its 3Dc blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/LoadResult.h"
#include "preview/NormalMapFile.h"

// Checks that the whole file at `data` holds 3Dc blocks and sets the
// channel order its header states. DDS files do not say where +Y points.
LoadResult describeDdsNormalMap(const uint8_t* data, size_t size, NormalMapFile& file);
