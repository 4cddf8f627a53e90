// Writing a DXT5 DDS file with the whole box-filtered mip chain, one level
// at a time, so that at most two levels are in memory at once.
#pragma once

#include <functional>

#include "image/Image.h"
#include "system/Status.h"

// Level 0 of B, G, R, A pixels handed to the writer, and what frees it (a
// buffer to free, a file to unmap), called as soon as the level below it is
// made.
struct BorrowedLevelZero {
    const unsigned char* pixels;
    int width, height;
    std::function<void()> release;
};

// Writes `image` (FORMAT_RGBA8 stored B, G, R, A, level 0 in an owned buffer) and every level
// below it down to 1x1 to a new file, which must not exist yet (nothing is
// ever written through a link planted at the name). The image's buffer is consumed: level after level is
// built from it and the one above released. Says why when the file cannot
// be written (the partial file is removed) or memory runs out.
Status writeDxt5File(Image& image, const char* fileName, int threads);

// The same from pixels the writer does not own: `level.release` is called
// once they are no longer needed, whatever the outcome.
Status writeDxt5File(BorrowedLevelZero level, const char* fileName, int threads);
