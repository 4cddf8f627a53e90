// The image record: one picture with its mip levels back to back in one
// C-heap buffer, and loading and saving by name.
#pragma once

#include "image/BoxFilter.h"
#include "image/Geometry.h"
#include "image/LoadResult.h"
#include "image/PixelFormat.h"

// Channel order in memory (the useRGB parameters): R, G, B(, A) or B, G, R(, A).
constexpr bool RGB_ORDER = true;
constexpr bool BGR_ORDER = false;

// Level 0 alone, or with mip levels: what a reader reads or makes room for
// (wantLevels), and what a buffer given to adoptPixels holds.
constexpr bool LEVEL_ZERO_ONLY = false;
constexpr bool WITH_MIP_LEVELS = true;

// Whether a record frees the buffer given to adoptPixels, or only borrows it.
constexpr bool OWNS_PIXELS = true;
constexpr bool BORROWS_PIXELS = false;

// Whether toGrayScale gives back the buffer space the grey pixels no longer use.
constexpr bool SHRINK_BUFFER = true;
constexpr bool KEEP_BUFFER_SIZE = false;

// Whether toNormalMap keeps the height as a fourth channel.
constexpr bool KEEP_HEIGHT = true;
constexpr bool DROP_HEIGHT = false;

// How the normal-map derivation treats the picture's edges and slopes.
enum EdgeMode { WRAP_EDGES, CLAMP_EDGES };        // neighbours past an edge: the opposite edge (tiling maps) or the edge pixel repeated
enum GreenDirection { GREEN_DOWN, GREEN_UP };     // +Y toward the last row (Direct3D) or toward the first (OpenGL)
struct NormalMapSettings {
    EdgeMode edges = WRAP_EDGES;
    GreenDirection green = GREEN_DOWN;
    double strength = 1.0;  // scales the height gradient before normalising
};

// What loadImage does about mip levels.
enum MipMode : int {
    // Level 0 only, at the picture's own size.
    MIPS_NONE = 0,
    // Sides rounded to the nearest powers of two, for the formats resize
    // samples; a resampled picture holds level 0 only. A DDS file brings the
    // levels it holds (a block-compressed one keeps its size); any other
    // picture gets zeroed room for the whole chain, counted as its levels.
    MIPS_ROOM = 1,
    // As MIPS_ROOM, then every level built from level 0 by box filtering,
    // for the formats createMipMaps takes.
    MIPS_BUILT = 2,
};

// What loadImageFile makes of grey and colour. EIGHT_BIT_GREY reads 16-bit
// grey PNG files as 8 bits, as loadImage and loadPNG always read them;
// KEEP_16_BIT_GREY keeps every bit (FORMAT_I16), for heights; GREY_HEIGHTS
// does too, and makes 8-bit colour that a reader hands over row by row (all
// but interlaced PNG files and DDS files with levels or blocks) 8-bit grey
// as it is read (the bytes toGrayScale makes of it), so it is never held as
// colour pixels.
enum GreyReading : int { EIGHT_BIT_GREY, KEEP_16_BIT_GREY, GREY_HEIGHTS };

// Filters for Image::resize.
enum ResizeFilter : int {
    FILTER_NEAREST = 0,
    FILTER_LINEAR = 1,
    FILTER_BICUBIC = 2,
};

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

    // loadImageFile, below, also says why a load failed.
    bool loadImage(const char* fileName, bool useRGB = RGB_ORDER, int mipMode = MIPS_NONE);
    bool saveImage(const char* fileName, bool useRGB = RGB_ORDER, int quality = 75) const;

    // Part of the image component's API. No program of this project
    // resamples a picture it goes on to use: the tool's MIPS_ROOM loads are
    // of block-compressed files, which resize refuses.
    bool resize(int newWidth, int newHeight, int filter);
    // Part of the image component's API; no program of this project calls
    // it (only MIPS_BUILT loads do).
    bool createMipMaps();

    // Height map to normal map: every format a reader makes becomes 8-bit
    // grey (blocks are decoded first), and 8- or 16-bit grey becomes Sobel
    // normals; 16-bit heights v give the normals of v / 257 unrounded.
    bool toGrayScale(bool useRGB, bool shrink);
    bool toNormalMap(bool useRGB, bool keepHeight);
    // The same with other edges, green direction or strength; the defaults
    // give the bytes above. False, the record untouched, for a strength
    // that is not finite.
    bool toNormalMap(bool useRGB, bool keepHeight, const NormalMapSettings& settings);

    // Readers: called on a cleared record. Writers leave the record as it
    // is; the DDS writer reorders channels in a scratch copy.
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

private:
    // The one way the buffer changes hands: an owned old buffer is freed,
    // and the record holds `buffer` from now on.
    void replacePixels(unsigned char* buffer, bool owns = OWNS_PIXELS);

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
// left cleared when it fails. `greyReading` says what becomes of grey and
// colour (see GreyReading). With GREY_HEIGHTS, a reader that goes row by
// row tells `rows` as it goes.
LoadResult loadImageFile(Image& image, const char* fileName, bool useRGB = RGB_ORDER, int mipMode = MIPS_NONE,
                         GreyReading greyReading = EIGHT_BIT_GREY, DecodedRows* rows = nullptr);
