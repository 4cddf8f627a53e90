// The image record: one picture with its mip levels back to back in one
// C-heap buffer, the pixel-format table, and loading and saving by name.
#pragma once

#include <cstdint>

#include "LoadResult.h"

enum PixelFormat : int32_t {
    FORMAT_NONE = 0,
    FORMAT_I8,
    FORMAT_RGB8,
    FORMAT_RGBA8,
    FORMAT_I16,
    FORMAT_IA16,
    FORMAT_RGB16,
    FORMAT_RGBA16,
    FORMAT_I16F,
    FORMAT_IA16F,
    FORMAT_RGB16F,
    FORMAT_RGBA16F,
    FORMAT_I32F,
    FORMAT_IA32F,
    FORMAT_RGB32F,
    FORMAT_RGBA32F,
    FORMAT_RGB565,
    FORMAT_DXT1,
    FORMAT_DXT3,
    FORMAT_DXT5,
    FORMAT_ATI2,
    FORMAT_RESERVED21,
    FORMAT_RESERVED22,
};

// Level count meaning "every level to the end of the chain".
constexpr int ALL_LEVELS = 0x7fffffff;

// Filters for Image::resize.
enum ResizeFilter : int {
    FILTER_NEAREST = 0,
    FILTER_LINEAR = 1,
    FILTER_BICUBIC = 2,
};

// Facts of the pixel-format table.
int getChannels(PixelFormat format);
// Bytes per pixel, or per 4x4 block for the compressed formats.
int getBytesPerPixel(PixelFormat format);
// Bytes per channel; 0 for packed (5-6-5) and block formats.
int getBytesPerChannel(PixelFormat format);
bool isCompressed(PixelFormat format);
// Whether createMipMaps can build the levels of a format.
bool hasBoxFilter(PixelFormat format);
// Whether resize can sample a format.
bool canResample(PixelFormat format);

enum class FileWriterKind { Dds, Tga, Bmp, Pcx, Png, Jpeg };
// Whether a writer takes a format; the others refuse it before creating a file.
bool writerTakes(FileWriterKind writer, PixelFormat format);

// The power of two nearest to n (half-way goes up); defined for 1..2^30.
int nearestPowerOfTwo(int n);

// Box filters that turn a w x h level into the next, smaller one. An odd side
// above 1 folds its last three pixels (weights 1, 2, 1) into its last output.
void boxFilter8(unsigned char* dst, const unsigned char* src, int w, int h, int channels);
void boxFilterFloat(float* dst, const float* src, int w, int h, int channels);
void boxFilter565(uint16_t* dst, const uint16_t* src, int w, int h);
void boxFilter16(uint16_t* dst, const uint16_t* src, int w, int h);

class Image {
public:
    unsigned char* pixels = nullptr;  // all levels back to back, level 0 first
    int width = 0;                    // level 0
    int height = 0;                   // level 0
    int levelCount = 0;
    PixelFormat format = FORMAT_NONE;
    bool ownsPixels = true;

    Image() = default;
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    void clear();
    // Takes the buffer as it is; the caller guarantees it holds the levels.
    void adoptPixels(unsigned char* buffer, int width, int height, PixelFormat format,
                     bool ownsPixels, bool computeLevelCount);

    int getWidth(int level = 0) const;
    int getHeight(int level = 0) const;
    int getMipLevelCount() const;
    // Bytes of `count` levels from `firstLevel`; FORMAT_NONE means the
    // record's own format. Returns -1 when the size does not fit an int.
    int getMipMappedSize(int firstLevel = 0, int count = ALL_LEVELS,
                         PixelFormat format = FORMAT_NONE) const;
    // Pixels of those levels (no block rounding); -1 when it does not fit.
    int getPixelCount(int firstLevel = 0, int count = ALL_LEVELS) const;
    // Start of a level, or null for a level the record does not hold.
    unsigned char* getPixels(int level = 0) const;

    // mipMode 0: level 0 only; 1: sides rounded to powers of two and room
    // for the chain; 2: as 1, with the levels built. loadImageFile, below,
    // also says why a load failed.
    bool loadImage(const char* fileName, bool useRGB = true, int mipMode = 0);
    bool saveImage(const char* fileName, bool useRGB = true, int quality = 75) const;

    bool resize(int newWidth, int newHeight, int filter);
    bool createMipMaps();

    // Normal-map conversions, used by the tool only.
    bool toGrayScale(bool useRGB, bool shrink);
    bool toNormalMap(bool useRGB, bool keepHeight);

    // Readers: called on a cleared record. Writers leave the record as found
    // (the DDS writer swaps channels in place while writing, then restores).
    bool loadDDS(const char* fileName, bool useRGB, bool wantLevels);
    bool saveDDS(const char* fileName, bool useRGB) const;
    bool loadTGA(const char* fileName, bool useRGB, bool wantLevels);
    bool saveTGA(const char* fileName, bool useRGB) const;
    bool loadBMP(const char* fileName, bool useRGB, bool wantLevels);
    bool saveBMP(const char* fileName, bool useRGB) const;
    bool loadPCX(const char* fileName, bool useRGB, bool wantLevels);
    bool savePCX(const char* fileName, bool useRGB) const;
    bool loadJPEG(const char* fileName, bool useRGB, bool wantLevels);
    bool saveJPEG(const char* fileName, bool useRGB, int quality) const;
    bool loadPNG(const char* fileName, bool useRGB, bool wantLevels);
    bool savePNG(const char* fileName, bool useRGB) const;

    // For readers: allocates a zeroed buffer for level 0, or for the whole
    // chain when wantLevels is set, from width, height and format. Fails
    // (nothing allocated) on a side below 1 or a size that does not fit.
    bool allocatePixels(bool wantLevels);
};

// Image::loadImage with the reason for a failure: the file is read once,
// the reader its extension picks decodes it from memory, and the record is
// left cleared when it fails.
LoadResult loadImageFile(Image& image, const char* fileName, bool useRGB = true, int mipMode = 0);
