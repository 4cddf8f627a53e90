// The image record: one picture with its mip levels back to back in one
// C-heap buffer, and loading and saving by name.
#pragma once

#include "image/BoxFilter.h"
#include "image/Geometry.h"
#include "image/ImageSettings.h"
#include "image/LoadResult.h"
#include "image/PixelFormat.h"

// Whether Image::toGrayScale makes 8-bit grey of pixels of this format
// (8-bit grey itself it leaves as it is).
bool toGrayScaleTakes(PixelFormat format);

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
    // Takes the buffer as it is; the caller guarantees it holds level 0, or
    // the whole chain for WITH_MIP_LEVELS.
    void adoptPixels(unsigned char* buffer, int width, int height, PixelFormat format, Ownership ownership,
                     Levels levels);
    // Each member that takes a choice also takes it as the bool or int it
    // always took: true for RGB_ORDER, OWNS_PIXELS, WITH_MIP_LEVELS,
    // SHRINK_BUFFER and KEEP_HEIGHT; mip modes and filters by number.
    void adoptPixels(unsigned char* buffer, int width, int height, PixelFormat format, bool ownsPixels,
                     bool computeLevelCount)
    {
        adoptPixels(buffer, width, height, format, ownershipOf(ownsPixels), levelsOf(computeLevelCount));
    }

    int getWidth(int level = 0) const;
    int getHeight(int level = 0) const;
    int getMipLevelCount() const;
    // Bytes of `count` levels from `firstLevel`; FORMAT_NONE means the
    // record's own format. Returns -1 when the size does not fit an int.
    int getMipMappedSize(int firstLevel = 0, int count = ALL_LEVELS, PixelFormat format = FORMAT_NONE) const;
    // Pixels of those levels (no block rounding); -1 when it does not fit.
    int getPixelCount(int firstLevel = 0, int count = ALL_LEVELS) const;
    // Start of a level, or null for a level the record does not hold.
    unsigned char* getPixels(int level = 0) const;

    // loadImageFile, below, also says why a load failed.
    bool loadImage(const char* fileName, ChannelOrder order = RGB_ORDER, MipMode mips = MIPS_NONE);
    bool saveImage(const char* fileName, ChannelOrder order = RGB_ORDER, int quality = 75) const;
    bool loadImage(const char* fileName, bool useRGB, int mipMode = 0)
    {
        return loadImage(fileName, channelOrderOf(useRGB), mipModeOf(mipMode));
    }
    bool saveImage(const char* fileName, bool useRGB, int quality = 75) const
    {
        return saveImage(fileName, channelOrderOf(useRGB), quality);
    }

    // Part of the image component's API. No program of this project
    // resamples a picture it goes on to use: the tool's MIPS_ROOM loads are
    // of block-compressed files, which resize refuses.
    bool resize(int newWidth, int newHeight, ResizeFilter filter);
    // False for an int that names no filter.
    bool resize(int newWidth, int newHeight, int filter) { return resize(newWidth, newHeight, ResizeFilter(filter)); }
    // Part of the image component's API; no program of this project calls
    // it (only MIPS_BUILT loads do).
    bool createMipMaps();

    // Height map to normal map: every format a reader makes becomes 8-bit
    // grey (blocks are decoded first), and 8- or 16-bit grey becomes Sobel
    // normals; 16-bit heights v give the normals of v / 257 unrounded.
    // False for a format it does not take (see toGrayScaleTakes) and when
    // memory runs out.
    bool toGrayScale(ChannelOrder order, BufferFit fit);
    bool toNormalMap(ChannelOrder order, HeightChannel heightChannel);
    // The same with other edges, X or green direction, strength or slope
    // filter; the defaults
    // give the bytes above. False, the record untouched, for a strength
    // that is not finite, or a texel size given with it or its height
    // range not positive and finite.
    bool toNormalMap(ChannelOrder order, HeightChannel heightChannel, const NormalMapSettings& settings);
    bool toGrayScale(bool useRGB, bool shrink) { return toGrayScale(channelOrderOf(useRGB), bufferFitOf(shrink)); }
    bool toNormalMap(bool useRGB, bool keepHeight)
    {
        return toNormalMap(channelOrderOf(useRGB), heightChannelOf(keepHeight));
    }
    bool toNormalMap(bool useRGB, bool keepHeight, const NormalMapSettings& settings)
    {
        return toNormalMap(channelOrderOf(useRGB), heightChannelOf(keepHeight), settings);
    }

    // Readers: called on a cleared record. Writers leave the record as it
    // is; the DDS writer reorders channels in a scratch copy.
    bool loadDDS(const char* fileName, ChannelOrder order, Levels levels);
    bool saveDDS(const char* fileName, ChannelOrder order) const;
    bool loadTGA(const char* fileName, ChannelOrder order, Levels levels);
    bool saveTGA(const char* fileName, ChannelOrder order) const;
    bool loadBMP(const char* fileName, ChannelOrder order, Levels levels);
    bool saveBMP(const char* fileName, ChannelOrder order) const;
    bool loadPCX(const char* fileName, ChannelOrder order, Levels levels);
    bool savePCX(const char* fileName, ChannelOrder order) const;
    bool loadJPEG(const char* fileName, ChannelOrder order, Levels levels);
    bool saveJPEG(const char* fileName, ChannelOrder order, int quality) const;
    bool loadPNG(const char* fileName, ChannelOrder order, Levels levels);
    bool savePNG(const char* fileName, ChannelOrder order) const;

    bool loadDDS(const char* fileName, bool useRGB, bool wantLevels)
    {
        return loadDDS(fileName, channelOrderOf(useRGB), levelsOf(wantLevels));
    }
    bool saveDDS(const char* fileName, bool useRGB) const { return saveDDS(fileName, channelOrderOf(useRGB)); }
    bool loadTGA(const char* fileName, bool useRGB, bool wantLevels)
    {
        return loadTGA(fileName, channelOrderOf(useRGB), levelsOf(wantLevels));
    }
    bool saveTGA(const char* fileName, bool useRGB) const { return saveTGA(fileName, channelOrderOf(useRGB)); }
    bool loadBMP(const char* fileName, bool useRGB, bool wantLevels)
    {
        return loadBMP(fileName, channelOrderOf(useRGB), levelsOf(wantLevels));
    }
    bool saveBMP(const char* fileName, bool useRGB) const { return saveBMP(fileName, channelOrderOf(useRGB)); }
    bool loadPCX(const char* fileName, bool useRGB, bool wantLevels)
    {
        return loadPCX(fileName, channelOrderOf(useRGB), levelsOf(wantLevels));
    }
    bool savePCX(const char* fileName, bool useRGB) const { return savePCX(fileName, channelOrderOf(useRGB)); }
    bool loadJPEG(const char* fileName, bool useRGB, bool wantLevels)
    {
        return loadJPEG(fileName, channelOrderOf(useRGB), levelsOf(wantLevels));
    }
    bool saveJPEG(const char* fileName, bool useRGB, int quality) const
    {
        return saveJPEG(fileName, channelOrderOf(useRGB), quality);
    }
    bool loadPNG(const char* fileName, bool useRGB, bool wantLevels)
    {
        return loadPNG(fileName, channelOrderOf(useRGB), levelsOf(wantLevels));
    }
    bool savePNG(const char* fileName, bool useRGB) const { return savePNG(fileName, channelOrderOf(useRGB)); }

    // For readers: allocates a zeroed buffer for level 0, or for the whole
    // chain WITH_MIP_LEVELS, from width, height and format. Fails (nothing
    // allocated) on a side below 1 or a size that does not fit.
    bool allocatePixels(Levels levels);
    bool allocatePixels(bool wantLevels) { return allocatePixels(levelsOf(wantLevels)); }

private:
    // The one way the buffer changes hands: an owned old buffer is freed,
    // and the record holds `buffer` from now on.
    void replacePixels(unsigned char* buffer, Ownership ownership = OWNS_PIXELS);

    // A failed decode drops the buffer it allocated.
    friend LoadResult finishDecoding(Image& image, LoadResult result);
};

// Told how far a reader that decodes level 0 row by row has got, so that
// work on the first rows can start before the last are read.
class DecodedRows {
public:
    virtual ~DecodedRows() = default;
    // The first `rows` rows of `image` (level 0) are final. Called on the
    // reading thread, with `rows` growing, and the record's format, sides
    // and buffer unchanged from the first call on.
    virtual void ready(const Image& image, int rows) = 0;
    // The decode failed: returns once nothing reads the rows any more, as
    // the buffer is about to be freed.
    virtual void abandon() = 0;
};

// Image::loadImage with the reason for a failure: the file is read once,
// the reader its extension picks decodes it from memory, and the record is
// left cleared when it fails. `options.grey` says what becomes of grey and
// colour (see GreyReading). With GREY_HEIGHTS, a reader that goes row by
// row tells `rows` as it goes.
LoadResult loadImageFile(Image& image, const char* fileName, const DecodeOptions& options = {},
                         DecodedRows* rows = nullptr);
// The same with the options one by one.
inline LoadResult loadImageFile(Image& image, const char* fileName, ChannelOrder order, MipMode mips = MIPS_NONE,
                                GreyReading grey = EIGHT_BIT_GREY, DecodedRows* rows = nullptr)
{
    return loadImageFile(image, fileName, DecodeOptions{order, mips, grey}, rows);
}
