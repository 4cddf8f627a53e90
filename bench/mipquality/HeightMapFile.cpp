/*
 * Loads a height map without further mip levels and brings it to a grey format, converting in
 * place where needed.
 */
#include "bench/mipquality/HeightMapFile.h"

bool loadHeights(const char* fileName, Image& heights, std::string& error)
{
    const LoadResult loaded = loadImageFile(heights, fileName, DecodeOptions{RGB_ORDER, MIPS_NONE, GREY_HEIGHTS});
    if (!loaded) return error = loaded.reason(), false;
    const bool grey = heights.format == FORMAT_I8 || heights.format == FORMAT_I16;
    // The format is asked about first, so toGrayScale runs only on one it takes.
    if (!grey && (!toGrayScaleTakes(heights.format) || !heights.toGrayScale(RGB_ORDER, SHRINK_BUFFER)))
        return error = "the pixels cannot become heights", false;
    return true;
}
