// Loading and saving by file name: the extension picks the reader or writer.
#include "Image.h"

#include <cstring>

#include "AsciiText.h"
#include "FileSystem.h"

namespace {

using Reader = bool (Image::*)(const char*, bool, bool);

struct FileKind {
    const char* extension;
    Reader load;
    bool (Image::*save)(const char*, bool) const;  // null for JPEG, which takes a quality
};

// Compared in this order, ignoring ASCII case.
const FileKind kFileKinds[] = {
    {".dds", &Image::loadDDS, &Image::saveDDS},
    {".jpg", &Image::loadJPEG, nullptr},
    {".jpeg", &Image::loadJPEG, nullptr},
    {".png", &Image::loadPNG, &Image::savePNG},
    {".tga", &Image::loadTGA, &Image::saveTGA},
    {".bmp", &Image::loadBMP, &Image::saveBMP},
    {".pcx", &Image::loadPCX, &Image::savePCX},
};


// The extension is everything from the last dot, so a dot in a directory
// name counts when the file name has none.
const FileKind* findKind(const char* fileName)
{
    const char* dot = std::strrchr(fileName, '.');
    if (!dot) return nullptr;
    for (const FileKind& kind : kFileKinds)
        if (equalsIgnoringCase(dot, kind.extension)) return &kind;
    return nullptr;
}

constexpr int kLargestMipSide = 1 << 30;

}  // namespace

bool Image::loadImage(const char* fileName, bool useRGB, int mipMode)
{
    clear();
    const FileKind* kind = findKind(fileName);
    const bool wantLevels = mipMode > 0;
    // Only regular files: a directory, FIFO or device has no size to check
    // a header against, and reading one may block or never end.
    if (!kind || !isRegularFile(fileName) || !(this->*kind->load)(fileName, useRGB, wantLevels)) {
        clear();
        return false;
    }
    if (!wantLevels) {
        levelCount = 1;
        return true;
    }
    if (width < 1 || height < 1 || width > kLargestMipSide || height > kLargestMipSide) {
        clear();
        return false;
    }
    const int w2 = nearestPowerOfTwo(width);
    const int h2 = nearestPowerOfTwo(height);
    if (w2 != width || h2 != height) resize(w2, h2, FILTER_LINEAR);  // refusal keeps the size
    if (levelCount == 0) levelCount = getMipLevelCount();
    if (mipMode == 2) createMipMaps();
    return true;
}

bool Image::saveImage(const char* fileName, bool useRGB, int quality) const
{
    const FileKind* kind = findKind(fileName);
    if (!kind) return false;
    if (!kind->save) return saveJPEG(fileName, useRGB, quality);
    return (this->*kind->save)(fileName, useRGB);
}
