// A picture's sides from its file, without decoding its pixels: what a
// batch needs to know of a file before it takes the memory to convert it.
#pragma once

#include "image/LoadResult.h"

struct PictureSides {
    int width = 0, height = 0;
};

// The sides the file's header gives, or why the file has none to give
// (missing, no reader, damaged). The reader stops at the header.
LoadResult readPictureSides(const char* fileName, PictureSides& sides);
