/*
 * Builds image records over zeroed buffers and copies a level's bytes back out; the vector
 * overload forwards to the pointer one.
 */
#include "testsupport/ImageFromBytes.h"

#include <cstdlib>
#include <cstring>

bool imageFromBytes(Image& image, int width, int height, PixelFormat format, const unsigned char* bytes, size_t size,
                    Levels levels)
{
    // Cleared first, so both failure returns below leave an empty record.
    image.clear();
    const int bufferSize = mipMappedSize(width, height, format, 0, levels == WITH_MIP_LEVELS ? ALL_LEVELS : 1);
    if (bufferSize < 0) return false;
    // At least one byte, so that even a format of no size has a buffer.
    auto* buffer = static_cast<unsigned char*>(std::calloc(bufferSize > 0 ? size_t(bufferSize) : 1, 1));
    if (!buffer) return false;
    // The size test keeps memcpy from getting the null pointer that an empty vector may give.
    if (size > 0) std::memcpy(buffer, bytes, size < size_t(bufferSize) ? size : size_t(bufferSize));
    // OWNS_PIXELS hands the buffer to the record, so it is not freed here.
    image.adoptPixels(buffer, width, height, format, OWNS_PIXELS, levels);
    return true;
}

bool imageFromBytes(Image& image, int width, int height, PixelFormat format, const std::vector<unsigned char>& bytes,
                    Levels levels)
{
    return imageFromBytes(image, width, height, format, bytes.data(), bytes.size(), levels);
}

std::vector<unsigned char> levelBytes(const Image& image, int level)
{
    const unsigned char* start = image.getPixels(level);
    return std::vector<unsigned char>(start, start + image.getMipMappedSize(level, 1));
}
