// The header read once, for the reader, the tool and the compressor alike.
#include "containers/DdsView.h"

#include "bytes/ByteCursor.h"
#include "containers/DDSLayouts.h"
#include "image/Geometry.h"

namespace {

constexpr uint32_t CAPS2_CUBE_MAP = 0x200, CAPS2_VOLUME = 0x200000;

// Works on a copy of the view, so a refusal keeps what was read before it: a cube map still
// reports its width and height, while its layout stays REFUSED.
DdsView refusedHeader(DdsView view, bool damaged, const char* why)
{
    view.status = damaged ? LoadResult::damaged(why) : LoadResult::unsupported(why);
    return view;
}

// The level spans, level 0 first, stopping at the first level the file does
// not hold in full.
void findLevels(DdsView& view, uint64_t fileSize)
{
    const int chain = view.namesLevels ? mipLevelCount(view.width, view.height) : 1;
    uint64_t offset = view.dataOffset;
    for (int level = 0; level < chain; ++level) {
        const size_t bytes = ddsFileLevelSize(view.layout, levelSide(view.width, level), levelSide(view.height, level));
        if (bytes == 0) {
            view.status = LoadResult::tooLarge("the picture is too large to hold");
            return;
        }
        // Subtracting only after the first test keeps the arithmetic from wrapping. An 8 x 8 BC1
        // chain of 32, 8, 8 and 8 bytes in a 170-byte file puts level 0 at 128 and level 1 at 160;
        // level 2 would start at 168 with 2 bytes left, so two levels are kept.
        if (offset > fileSize || bytes > fileSize - offset) break;
        view.levels[level] = {size_t(offset), bytes};
        offset += bytes;
        view.levelCount = level + 1;
    }
    if (view.levelCount == 0) view.status = LoadResult::damaged("the file ends inside the first level");
}

}  // namespace

DdsView parseDds(const uint8_t* head, size_t headSize, uint64_t fileSize)
{
    DdsView view;
    if (headSize > fileSize) headSize = size_t(fileSize);
    ByteCursor cursor(head, headSize);
    if (cursor.u32() != DDS_MAGIC || !cursor.ok()) return refusedHeader(view, true, "not a DDS file (no DDS magic)");
    DdsPixelFormatFields pixels{};
    // Offsets count from the start of the file, so they include the 4 bytes of the magic.
    cursor.seek(12);
    const int32_t height = int32_t(cursor.u32()), width = int32_t(cursor.u32());
    cursor.seek(28);
    const int32_t mipCount = int32_t(cursor.u32());
    cursor.seek(80);
    pixels.flags = cursor.u32();
    pixels.fourCC = cursor.u32();
    pixels.bitCount = cursor.u32();
    for (uint32_t& mask : pixels.masks) mask = cursor.u32();
    cursor.seek(112);
    const uint32_t caps2 = cursor.u32();
    cursor.seek(DDS_MAGIC_AND_HEADER_SIZE);
    // One check covers the reads since the magic, so no value from them may be used above it.
    if (!cursor.ok()) return refusedHeader(view, true, "the file ends inside the DDS header");
    // Sides of 2^31 and above turn negative in the casts and are refused here along with zero.
    if (width <= 0 || height <= 0) return refusedHeader(view, true, "the DDS header gives no size");
    view.width = width;
    view.height = height;
    view.namesLevels = mipCount > 0;

    if (caps2 & CAPS2_CUBE_MAP) return refusedHeader(view, false, "cube maps are not supported");
    if (caps2 & CAPS2_VOLUME) return refusedHeader(view, false, "volume textures are not supported");
    DescribedLayout described;
    // The cursor must stand at byte 128, where the extension begins; the levels then start at 148.
    if (pixels.fourCC == ddsFourCC("DX10")) {
        described = ddsDx10LayoutOf(cursor, pixels);
        view.dataOffset = DDS_MAGIC_AND_HEADER_SIZE + DDS_EXTENSION_SIZE;
    } else {
        described = ddsLayoutOf(pixels);
    }
    if (!described.refusal) {
        view.status = described.refusal;
        return view;
    }
    view.layout = described.layout;
    view.blockOrder = described.blockOrder;
    // The layout is already stored, so headerRead() stays true even when no level can be held.
    findLevels(view, fileSize);
    return view;
}

DdsView parseDds(const uint8_t* data, size_t size) { return parseDds(data, size, size); }
