#include "image/formats/HeightChannels.h"

#include <cstdlib>
#include <new>
#include <vector>

#include "image/BlockDecoding.h"
#include "image/ChannelSwap.h"
#include "image/Geometry.h"
#include "image/Packed565.h"
#include "system/HugePages.h"

namespace {

// The channels one height is read from, as indices into a pixel's
// channels: one, or red, green and blue for their mean.
struct Pick {
    int at[3];
    int count;
};

Pick pickOf(HeightSource source, int channels, ChannelOrder order)
{
    const RedBlueOffsets offsets(order);
    const bool grey = channels < 3;
    const int red = grey ? 0 : offsets.red, green = grey ? 0 : 1, blue = grey ? 0 : offsets.blue;
    const int alpha = channels - 1;  // the last of grey-alpha and RGBA alike
    switch (source) {
    case HeightSource::RED: return {{red, red, red}, 1};
    case HeightSource::GREEN: return {{green, green, green}, 1};
    case HeightSource::BLUE: return {{blue, blue, blue}, 1};
    case HeightSource::ALPHA: return {{alpha, alpha, alpha}, 1};
    case HeightSource::LUMA:  // the grey path's own; see the header
    case HeightSource::AVERAGE: break;
    }
    return {{red, green, blue}, 3};
}

// The mean of three samples, rounded to nearest: thirds never tie.
inline unsigned meanOf(unsigned a, unsigned b, unsigned c) { return (a + b + c + 1) / 3; }

template <typename Sample>
unsigned heightOf(const Sample& sample, const Pick& pick)
{
    return pick.count == 1 ? sample(pick.at[0]) : meanOf(sample(pick.at[0]), sample(pick.at[1]), sample(pick.at[2]));
}

// Every level's blocks decoded a row of blocks at a time into `heights`,
// so a large level is never held as RGBA.
bool heightsOfBlocks(const Image& image, BlockKind kind, int levels, HeightSource source, uint8_t* heights)
{
    std::vector<uint8_t> rgba;
    for (int level = 0; level < levels; ++level) {
        const int w = image.getWidth(level), h = image.getHeight(level);
        const size_t blockRowBytes = size_t(blocksAcross(w)) * size_t(blockBytes(kind));
        try {
            rgba.resize(size_t(w) * 4 * 4);
        } catch (const std::bad_alloc&) {
            return false;
        }
        const uint8_t* blocks = image.getPixels(level);
        for (int top = 0; top < h; top += 4, blocks += blockRowBytes) {
            const int rows = h - top < 4 ? h - top : 4;
            decodeBlockLevel(kind, blocks, blockRowBytes, w, rows, rgba.data(), rgba.size());
            const size_t pixels = size_t(w) * size_t(rows);
            heightsOfRow(rgba.data(), FORMAT_RGBA8, RGB_ORDER, pixels, source, heights);
            heights += pixels;
        }
    }
    return true;
}

}  // namespace

ChannelsHeld channelsOfFormat(PixelFormat format)
{
    switch (format) {
    case FORMAT_I8:
    case FORMAT_I16: return ChannelsHeld::GREY;
    case FORMAT_IA16: return ChannelsHeld::GREY_ALPHA;
    case FORMAT_ATI2: return ChannelsHeld::RED_GREEN;
    case FORMAT_RGBA8:
    case FORMAT_RGBA16:
    case FORMAT_DXT1:
    case FORMAT_DXT3:
    case FORMAT_DXT5: return ChannelsHeld::RGBA;
    default: return ChannelsHeld::RGB;
    }
}

PixelFormat rowHeightFormat(PixelFormat format)
{
    switch (format) {
    case FORMAT_I8:
    case FORMAT_RGB8:
    case FORMAT_RGBA8:
    case FORMAT_RGB565: return FORMAT_I8;
    case FORMAT_I16:
    case FORMAT_IA16:
    case FORMAT_RGB16:
    case FORMAT_RGBA16: return FORMAT_I16;
    default: return FORMAT_NONE;
    }
}

void heightsOfRow(const uint8_t* pixels, PixelFormat format, ChannelOrder order, size_t count, HeightSource source,
                  uint8_t* heights)
{
    const int channels = getChannels(format);
    if (format == FORMAT_RGB565) {
        // Unpacked to R, G, B: the order asked for has no say in a packed word.
        const Pick pick = pickOf(source, 3, RGB_ORDER);
        for (size_t i = 0; i < count; ++i, pixels += 2) {
            const int word = pixels[0] | pixels[1] << 8;
            const int rgb[3] = {expand5(word >> 11), expand6((word >> 5) & 0x3f), expand5(word & 0x1f)};
            heights[i] = uint8_t(heightOf([&](int c) { return unsigned(rgb[c]); }, pick));
        }
        return;
    }
    const Pick pick = pickOf(source, channels, order);
    if (getBytesPerChannel(format) == 2) {
        for (size_t i = 0; i < count; ++i, pixels += 2 * channels, heights += 2) {
            const unsigned v = heightOf([&](int c) { return unsigned(pixels[2 * c] | pixels[2 * c + 1] << 8); }, pick);
            heights[0] = uint8_t(v);
            heights[1] = uint8_t(v >> 8);
        }
        return;
    }
    for (size_t i = 0; i < count; ++i, pixels += channels)
        heights[i] = uint8_t(heightOf([&](int c) { return unsigned(pixels[c]); }, pick));
}

LoadResult toHeightChannel(Image& image, HeightSource source, ChannelOrder order)
{
    if (image.format == FORMAT_I8 || image.format == FORMAT_I16) return LoadResult();
    BlockKind blocks = BlockKind::BC1;
    const bool blockLevels = blockKindOf(image.format, blocks);
    const PixelFormat heightFormat = blockLevels ? FORMAT_I8 : rowHeightFormat(image.format);
    if (heightFormat == FORMAT_NONE) return LoadResult::unsupported("pixels of this kind cannot become heights");
    const int levels = image.levelCount > 0 ? image.levelCount : 1;
    const int count = image.getPixelCount(0, levels);
    const int bytes = image.getMipMappedSize(0, levels, heightFormat);
    if (count <= 0 || bytes <= 0) return LoadResult::tooLarge("the picture is too large to hold");
    auto* heights = static_cast<uint8_t*>(allocateLarge(size_t(bytes)));
    if (!heights) return LoadResult::outOfMemory();
    if (blockLevels) {
        if (!heightsOfBlocks(image, blocks, levels, source, heights)) {
            std::free(heights);
            return LoadResult::outOfMemory();
        }
    } else {
        heightsOfRow(image.pixels, image.format, order, size_t(count), source, heights);
    }
    const int heldLevels = image.levelCount;
    image.adoptPixels(heights, image.width, image.height, heightFormat, OWNS_PIXELS, LEVEL_ZERO_ONLY);
    image.levelCount = heldLevels;
    return LoadResult();
}
