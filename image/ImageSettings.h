// The choices the image record's loading, saving and conversions take, each
// its own type, so that one given in another's place does not compile. The
// spelled-out names (RGB_ORDER, MIPS_NONE, ...) stand for the values.
#pragma once

#include <cstdint>
#include <optional>

#include "image/HeightSource.h"

// Channel order in memory: R, G, B(, A) or B, G, R(, A).
enum class ChannelOrder { RGB, BGR };
inline constexpr ChannelOrder RGB_ORDER = ChannelOrder::RGB;
inline constexpr ChannelOrder BGR_ORDER = ChannelOrder::BGR;

// Level 0 alone, or with mip levels: what a reader reads or makes room for,
// and what a buffer given to adoptPixels holds.
enum class Levels { ZERO_ONLY, WITH_MIPS };
inline constexpr Levels LEVEL_ZERO_ONLY = Levels::ZERO_ONLY;
inline constexpr Levels WITH_MIP_LEVELS = Levels::WITH_MIPS;

// Whether a record frees the buffer given to adoptPixels, or only borrows it.
enum class Ownership { OWNS, BORROWS };
inline constexpr Ownership OWNS_PIXELS = Ownership::OWNS;
inline constexpr Ownership BORROWS_PIXELS = Ownership::BORROWS;

// Whether toGrayScale gives back the buffer space the grey pixels no longer use.
enum class BufferFit { SHRINK, KEEP_SIZE };
inline constexpr BufferFit SHRINK_BUFFER = BufferFit::SHRINK;
inline constexpr BufferFit KEEP_BUFFER_SIZE = BufferFit::KEEP_SIZE;

// Whether toNormalMap keeps the height as a fourth channel.
enum class HeightChannel { KEEP, DROP };
inline constexpr HeightChannel KEEP_HEIGHT = HeightChannel::KEEP;
inline constexpr HeightChannel DROP_HEIGHT = HeightChannel::DROP;

// How the normal-map derivation treats the picture's edges and slopes.
// Neighbours past an edge: the opposite edge (tiling maps) or the edge pixel repeated.
enum class EdgeMode { WRAP, CLAMP };
inline constexpr EdgeMode WRAP_EDGES = EdgeMode::WRAP;
inline constexpr EdgeMode CLAMP_EDGES = EdgeMode::CLAMP;
// +Y toward the last row (Direct3D) or toward the first (OpenGL).
enum class GreenDirection { DOWN, UP };
inline constexpr GreenDirection GREEN_DOWN = GreenDirection::DOWN;
inline constexpr GreenDirection GREEN_UP = GreenDirection::UP;

// +X toward the last column (the default) or toward the first.
enum class XDirection { RIGHT, LEFT };
inline constexpr XDirection X_RIGHT = XDirection::RIGHT;
inline constexpr XDirection X_LEFT = XDirection::LEFT;
// The kernel that takes the height slopes (normals/SlopeKernels.h has their
// weights). Each is scaled to Sobel's gain, so an even slope gives every
// one the same normal: they differ in how they smooth, not in strength.
enum class SlopeFilter { SOBEL, SCHARR, SOBEL5, PREWITT };

struct NormalMapSettings {
    EdgeMode edges = WRAP_EDGES;
    GreenDirection green = GREEN_DOWN;
    double strength = 1.0;  // scales the height gradient before normalising
    SlopeFilter filter = SlopeFilter::SOBEL;
    XDirection x = X_RIGHT;
    int threads = 0;  // the derivation's workers: 0 is one per core
    // World units per texel; 0 takes slopes in the steps of the heights'
    // depth, where a rise of 32 8-bit steps a texel leans 45 degrees. With a
    // size, heights are world units (a float as stored, an integer file's
    // full range spanning heightRange), and a rise of one texel size a texel
    // leans 45 degrees: the true normal of the surface, times the strength.
    double texelSize = 0.0;
    double heightRange = 1.0;  // as a float height of 1.0 is one world unit
};

// What loading does about mip levels.
enum class MipMode {
    // Level 0 only, at the picture's own size.
    NONE = 0,
    // Sides rounded to the nearest powers of two, for the formats resize
    // samples; a resampled picture holds level 0 only. A DDS file brings the
    // levels it holds (a block-compressed one keeps its size); any other
    // picture gets zeroed room for the whole chain, counted as its levels.
    ROOM = 1,
    // As ROOM, then every level built from level 0 by box filtering, for
    // the formats createMipMaps takes.
    BUILT = 2,
};
inline constexpr MipMode MIPS_NONE = MipMode::NONE;
inline constexpr MipMode MIPS_ROOM = MipMode::ROOM;
inline constexpr MipMode MIPS_BUILT = MipMode::BUILT;

// What loadImageFile makes of grey and colour. EIGHT_BIT_GREY reads 16-bit
// grey PNG files as 8 bits, as loadImage and loadPNG always read them;
// KEEP_16_BIT_GREY keeps every bit (FORMAT_I16), for heights; GREY_HEIGHTS
// does too, and makes 8-bit colour that a reader hands over row by row (all
// but interlaced PNG files and DDS files with levels or blocks) 8-bit grey
// as it is read (the bytes toGrayScale makes of it), so it is never held as
// colour pixels.
enum class GreyReading { EIGHT_BIT, KEEP_16_BIT, HEIGHTS };
inline constexpr GreyReading EIGHT_BIT_GREY = GreyReading::EIGHT_BIT;
inline constexpr GreyReading KEEP_16_BIT_GREY = GreyReading::KEEP_16_BIT;
inline constexpr GreyReading GREY_HEIGHTS = GreyReading::HEIGHTS;

// Filters for Image::resize.
enum class ResizeFilter { NEAREST = 0, LINEAR = 1, BICUBIC = 2 };
inline constexpr ResizeFilter FILTER_NEAREST = ResizeFilter::NEAREST;
inline constexpr ResizeFilter FILTER_LINEAR = ResizeFilter::LINEAR;
inline constexpr ResizeFilter FILTER_BICUBIC = ResizeFilter::BICUBIC;

// The most pixels a caller can take, and who it is, for the reason a larger
// picture is refused with. It is checked once the reader knows the sides,
// before any pixel is decoded or held.
struct PixelLimit {
    int64_t most = INT64_MAX;
    const char* takenBy = "this program";  // "<w> x <h> is <n> pixels; <takenBy> takes at most <most>"
};

// The layout of a headerless height file (.r8, .r16, .raw, .r32), which
// its bytes cannot tell: the sides (0 x 0: a square the file's size gives)
// and the order of a sample's bytes. Files of other kinds ignore it.
enum class ByteOrder { LITTLE, BIG };
struct RawLayout {
    int width = 0, height = 0;
    ByteOrder order = ByteOrder::LITTLE;
};

// How loadImageFile, and the readers behind it, decode a file. Given in
// order, the choices left out keep their defaults.
struct DecodeOptions {
    DecodeOptions() = default;
    DecodeOptions(ChannelOrder order, MipMode mips = MIPS_NONE, GreyReading grey = EIGHT_BIT_GREY,
                  PixelLimit limit = PixelLimit())
        : order(order), mips(mips), grey(grey), limit(limit)
    {}

    ChannelOrder order = RGB_ORDER;
    MipMode mips = MIPS_NONE;
    GreyReading grey = EIGHT_BIT_GREY;
    PixelLimit limit;
    // With GREY_HEIGHTS: the channel the heights come from.
    HeightSource height = HeightSource::LUMA;
    SampleValues samples = SAMPLES_AS_DISPLAYED;
    // Without it, a headerless file is a little-endian square.
    std::optional<RawLayout> raw;
};

// A reader only tells level 0 from the chain; resampling and building the
// levels are left to loadImageFile.
constexpr Levels levelsToRead(MipMode mips) { return mips == MIPS_NONE ? LEVEL_ZERO_ONLY : WITH_MIP_LEVELS; }
constexpr MipMode mipModeReading(Levels levels) { return levels == WITH_MIP_LEVELS ? MIPS_ROOM : MIPS_NONE; }

// The typed values of the bool and int arguments the image record's older
// members take; an int mip mode reads as loadImage always read it.
constexpr ChannelOrder channelOrderOf(bool useRGB) { return useRGB ? RGB_ORDER : BGR_ORDER; }
constexpr Levels levelsOf(bool wantLevels) { return wantLevels ? WITH_MIP_LEVELS : LEVEL_ZERO_ONLY; }
constexpr Ownership ownershipOf(bool owns) { return owns ? OWNS_PIXELS : BORROWS_PIXELS; }
constexpr BufferFit bufferFitOf(bool shrink) { return shrink ? SHRINK_BUFFER : KEEP_BUFFER_SIZE; }
constexpr HeightChannel heightChannelOf(bool keepHeight) { return keepHeight ? KEEP_HEIGHT : DROP_HEIGHT; }
constexpr MipMode mipModeOf(int mipMode) { return mipMode < 1 ? MIPS_NONE : mipMode == 2 ? MIPS_BUILT : MIPS_ROOM; }
