#include "image/formats/Decoding.h"

LoadResult finishDecoding(Image& image, LoadResult result)
{
    if (!result && image.ownsPixels) image.replacePixels(nullptr);
    return result;
}
