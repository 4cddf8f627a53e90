/*
 * Compresses an image file to DXT5 under its own name. The pixels are loaded, brought to four
 * bytes each and written to a second file, which is then renamed over the source. Errors come back
 * as text, and an empty string means success.
 */
#include "CompressFile.h"

#include <cstdio>
#include <cstdlib>

#include "Dxt5File.h"
#include "Image.h"
#include "PartialFile.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

bool replaceFile(const std::string& from, const std::string& to)
{
#ifdef _WIN32
    // Without the flag this move fails when `to` exists; POSIX rename replaces it unasked.
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

// Widens 24-bit pixels to four bytes with opaque alpha, so there is one encoding path.
bool widenToRgba(Image& image)
{
    const int count = image.getPixelCount(0, 1);
    auto* widened = static_cast<unsigned char*>(std::malloc(size_t(count) * 4));
    if (!widened) return false;
    // Pixel 2, for example, moves from bytes 6..8 to 8..10, and byte 11 becomes 255.
    for (int i = 0; i < count; ++i) {
        widened[i * 4 + 0] = image.pixels[i * 3 + 0];
        widened[i * 4 + 1] = image.pixels[i * 3 + 1];
        widened[i * 4 + 2] = image.pixels[i * 3 + 2];
        widened[i * 4 + 3] = 255;
    }
    image.adoptPixels(widened, image.width, image.height, FORMAT_RGBA8, true, false);
    return true;
}

}  // namespace

std::string compressFileInPlace(const std::string& fileName, int threads)
{
    Image image;
    // Pixels stay in the file's B, G, R(, A) order: nothing to reorder.
    if (!image.loadImage(fileName.c_str(), false, 0)) return "cannot read \"" + fileName + "\"";
    if (image.format != FORMAT_RGBA8 && image.format != FORMAT_RGB8)
        return "\"" + fileName + "\" is not an uncompressed 24- or 32-bit image";
    if (image.format == FORMAT_RGB8 && !widenToRgba(image)) return "out of memory";

    // Staying in the source's directory matters, since neither rename call here moves a file
    // across volumes.
    const std::string partial = fileName + ".partial";
    if (!writeDxt5File(image, partial.c_str(), threads)) return "cannot write \"" + partial + "\"";
    if (!replaceFile(partial, fileName)) {
        removePartialFile(partial.c_str());
        return "cannot replace \"" + fileName + "\"";
    }
    return "";
}
