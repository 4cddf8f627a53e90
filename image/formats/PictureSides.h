// A picture's sides from its file, without decoding its pixels: what a
// batch needs to know of a file before it takes the memory to convert it.
#pragma once

#include <optional>

#include "image/ImageSettings.h"
#include "image/LoadResult.h"

struct PictureSides {
    int width = 0, height = 0;
};

// The sides the file's header gives, or why the file has none to give
// (missing, no reader, damaged). The reader stops at the header.
// A headerless file's come from its size and `raw` (see RawLayout).
LoadResult readPictureSides(const char* fileName, PictureSides& sides,
                            const std::optional<RawLayout>& raw = std::nullopt);
