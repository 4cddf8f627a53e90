/*
 * Reduces decoded pixels to one height each, and tells which channels a format carries and whether
 * float heights are finite. The conversion fills a new buffer before it touches the record, so a
 * refusal leaves the picture as it was.
 */
#include "image/formats/HeightChannels.h"

#include <cstdlib>

#include "image/BlockDecoding.h"
#include "image/HeightPicks.h"
#include "image/SampleDepth.h"
#include "system/HugePages.h"

ChannelsHeld channelsOfFormat(PixelFormat format)
{
    if (holdsHeights(format)) return ChannelsHeld::GREY;
    switch (format) {
    case FORMAT_IA16:
    case FORMAT_IA32F: return ChannelsHeld::GREY_ALPHA;
    case FORMAT_ATI2: return ChannelsHeld::RED_GREEN;
    case FORMAT_RGBA8:
    case FORMAT_RGBA16:
    case FORMAT_RGBA32F:
    case FORMAT_DXT1:
    case FORMAT_DXT3:
    case FORMAT_DXT5: return ChannelsHeld::RGBA;
    // Formats not named above count as RGB, so one with alpha or fewer channels needs its own
    // case.
    default: return ChannelsHeld::RGB;
    }
}

LoadResult toHeightChannel(Image& image, HeightSource source, ChannelOrder order)
{
    if (holdsHeights(image.format)) return LoadResult();
    BlockKind blocks = BlockKind::BC1;
    const bool blockLevels = blockKindOf(image.format, blocks);
    // Block formats give 8-bit heights; other pixels keep the depth heightFormatOfPixels picks.
    const PixelFormat heightFormat = blockLevels ? FORMAT_I8 : heightFormatOfPixels(image.format);
    if (heightFormat == FORMAT_NONE) return LoadResult::unsupported("pixels of this kind cannot become heights");
    const int levels = image.levelCount > 0 ? image.levelCount : 1;
    const int count = image.getPixelCount(0, levels);
    const int bytes = image.getMipMappedSize(0, levels, heightFormat);
    // Checked while still signed: a negative size turned into size_t would ask for a huge buffer.
    if (count <= 0 || bytes <= 0) return LoadResult::tooLarge("the picture is too large to hold");
    auto* heights = static_cast<uint8_t*>(allocateLarge(size_t(bytes)));
    if (!heights) return LoadResult::outOfMemory();
    if (blockLevels) {
        // Blocks are picked from as RGBA8 in RGB order, so the caller's `order` counts only for
        // plain pixels.
        if (!pickBlockHeights(image, blocks, levels, heightPickOf(source, FORMAT_RGBA8, RGB_ORDER), heights)) {
            std::free(heights);
            return LoadResult::outOfMemory();
        }
    } else {
        pickHeights(image.pixels, image.format, size_t(count), heightPickOf(source, image.format, order), heights);
    }
    // The new buffer holds every level, yet it is adopted as level zero only, so the count is kept
    // here and put back afterwards, a 0 included.
    const int heldLevels = image.levelCount;
    image.adoptPixels(heights, image.width, image.height, heightFormat, OWNS_PIXELS, LEVEL_ZERO_ONLY);
    image.levelCount = heldLevels;
    return LoadResult();
}

LoadResult finiteHeights(const Image& image)
{
    // A level count of 0 is read as one level, as in toHeightChannel. A record without pixels
    // passes.
    const int count = image.getPixelCount(0, image.levelCount > 0 ? image.levelCount : 1);
    if (count > 0 && image.pixels && !heightsAreFinite(image.pixels, heightDepthOf(image.format), size_t(count)))
        return LoadResult::unsupported("has heights that are not finite numbers");
    return LoadResult();
}
