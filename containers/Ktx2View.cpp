// The header, index and key/value data read once, for the reader and the
// preview alike. Nothing in the header is trusted: every offset and length
// is checked against the file's size, in 64 bits, before it is used.
#include "containers/Ktx2View.h"

#include <climits>
#include <cstring>
#include <string>

#include "bytes/ByteCursor.h"
#include "containers/KTX2Formats.h"
#include "image/Geometry.h"

namespace {

constexpr uint32_t NO_SUPERCOMPRESSION = 0;
constexpr uint32_t CUBE_MAP_FACES = 6;
// The most bytes a level may take: sizes stay within an int on every platform.
constexpr uint64_t MOST_LEVEL_BYTES = INT32_MAX;
// Key/value entries and their lengths are aligned on 4 bytes.
constexpr size_t KEY_VALUE_ALIGNMENT = 4;

std::string supercompressionName(uint32_t scheme)
{
    switch (scheme) {
    case 1: return "BasisLZ";
    case 2: return "Zstandard";
    case 3: return "ZLIB";
    default: return "scheme " + std::to_string(scheme);
    }
}

Ktx2View refused(Ktx2View view, LoadResult why)
{
    view.status = std::move(why);
    return view;
}

// Whether `length` bytes from `offset` lie within a file of `size` bytes.
bool liesWithin(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

// Bytes of one level of width x height in the format; 0 past MOST_LEVEL_BYTES.
uint64_t levelBytes(const Ktx2Format& format, int width, int height)
{
    const uint64_t side = uint64_t(format.blockSide);
    const uint64_t across = (uint64_t(width) + side - 1) / side, down = (uint64_t(height) + side - 1) / side;
    const uint64_t bytes = across * down * uint64_t(format.blockBytes);  // below 2^62 for int sides
    return bytes > MOST_LEVEL_BYTES ? 0 : bytes;
}

// The orientation a value states: [rl][du], the first letter for columns.
void readOrientation(const uint8_t* value, size_t size, Ktx2View& view)
{
    if (size < 2) return;
    const bool columnsKnown = value[0] == 'r' || value[0] == 'l';
    const bool rowsKnown = value[1] == 'd' || value[1] == 'u';
    if (!columnsKnown || !rowsKnown) return;
    view.columns = value[0] == 'r' ? Ktx2ColumnOrder::LEFT_FIRST : Ktx2ColumnOrder::RIGHT_FIRST;
    view.rows = value[1] == 'd' ? Ktx2RowOrder::TOP_FIRST : Ktx2RowOrder::BOTTOM_FIRST;
}

// A string value, with or without its NUL.
bool valueIs(const uint8_t* value, size_t size, const char* text)
{
    const size_t length = std::strlen(text);
    return (size == length || (size == length + 1 && value[length] == 0)) && std::memcmp(value, text, length) == 0;
}

void readNormalY(const uint8_t* value, size_t size, Ktx2View& view)
{
    if (valueIs(value, size, "down")) view.normalY = Ktx2NormalY::DOWN;
    if (valueIs(value, size, "up")) view.normalY = Ktx2NormalY::UP;
}

// The key/value entries at `offset` in the file: each a 32-bit length, a
// NUL-ended key and its value, padded to a multiple of 4 bytes in the file.
// An entry that runs past the data is damage; keys this program does not
// know are passed over.
LoadResult readKeyValues(const uint8_t* data, size_t offset, size_t size, Ktx2View& view)
{
    ByteCursor cursor(data + offset, size);
    while (cursor.remaining() >= sizeof(uint32_t)) {
        const uint32_t length = cursor.u32();
        const uint8_t* entry = cursor.take(length);
        if (!entry) return LoadResult::damaged("a KTX2 key/value entry runs past the key/value data");
        const uint8_t* keyEnd = static_cast<const uint8_t*>(std::memchr(entry, 0, length));
        if (!keyEnd || keyEnd == entry) return LoadResult::damaged("a KTX2 key/value entry has no key");
        const char* key = reinterpret_cast<const char*>(entry);
        const uint8_t* value = keyEnd + 1;
        const size_t valueSize = length - size_t(value - entry);
        if (std::strcmp(key, KTX2_ORIENTATION_KEY) == 0) readOrientation(value, valueSize, view);
        if (std::strcmp(key, KTX2_NORMAL_Y_KEY) == 0) readNormalY(value, valueSize, view);
        const size_t entryEnd = offset + cursor.position();
        const size_t padding = (KEY_VALUE_ALIGNMENT - entryEnd % KEY_VALUE_ALIGNMENT) % KEY_VALUE_ALIGNMENT;
        cursor.skip(padding < cursor.remaining() ? padding : cursor.remaining());
    }
    return LoadResult();
}

// The sections the index names: the format descriptor (which must be
// there and say its own length), the key/value data and the global data.
LoadResult readSections(const uint8_t* data, size_t size, const Ktx2Index& index, Ktx2View& view)
{
    if (index.dfdLength < sizeof(uint32_t) || !liesWithin(index.dfdOffset, index.dfdLength, size))
        return LoadResult::damaged("the KTX2 data format descriptor lies outside the file");
    if (u32le(data + index.dfdOffset) != index.dfdLength)
        return LoadResult::damaged("the KTX2 data format descriptor's length disagrees with the index");
    if (index.sgdLength > 0 && !liesWithin(index.sgdOffset, index.sgdLength, size))
        return LoadResult::damaged("the KTX2 global data lies outside the file");
    if (index.kvdLength == 0) return LoadResult();
    if (!liesWithin(index.kvdOffset, index.kvdLength, size))
        return LoadResult::damaged("the KTX2 key/value data lies outside the file");
    return readKeyValues(data, index.kvdOffset, index.kvdLength, view);
}

// The level index: each level where the sides and format say it must be as
// long, wholly within the file and after the index itself.
LoadResult readLevels(ByteCursor& cursor, const Ktx2Format& format, uint64_t fileSize, Ktx2View& view)
{
    const uint64_t firstData = KTX2_HEADER_SIZE + uint64_t(view.levelCount) * KTX2_LEVEL_ENTRY_SIZE;
    for (int level = 0; level < view.levelCount; ++level) {
        const uint64_t offset = cursor.u64(), length = cursor.u64(), uncompressed = cursor.u64();
        if (!cursor.ok()) return LoadResult::damaged("the file ends inside the KTX2 level index");
        const uint64_t expected = levelBytes(format, levelSide(view.width, level), levelSide(view.height, level));
        if (expected == 0) return LoadResult::tooLarge("the picture is too large to hold");
        const std::string which = "KTX2 level " + std::to_string(level);
        if (length != expected || uncompressed != expected)
            return LoadResult::damaged(which + " holds " + std::to_string(length) + " bytes where its sides need " +
                                       std::to_string(expected));
        if (offset < firstData) return LoadResult::damaged(which + " lies inside the header");
        if (!liesWithin(offset, length, fileSize)) return LoadResult::damaged("the file ends inside " + which);
        view.levels[level] = {size_t(offset), size_t(length)};
    }
    return LoadResult();
}

}  // namespace

Ktx2View parseKtx2Header(const uint8_t* head, size_t headSize, uint64_t fileSize, Ktx2Index* sections)
{
    Ktx2View view;
    ByteCursor cursor(head, headSize < fileSize ? headSize : size_t(fileSize));
    const uint8_t* identifier = cursor.take(sizeof KTX2_IDENTIFIER);
    if (!identifier || std::memcmp(identifier, KTX2_IDENTIFIER, sizeof KTX2_IDENTIFIER) != 0)
        return refused(view, LoadResult::damaged("not a KTX2 file (no KTX 2.0 identifier)"));
    const uint32_t vkFormat = cursor.u32(), typeSize = cursor.u32(), width = cursor.u32(), height = cursor.u32(),
                   depth = cursor.u32(), layers = cursor.u32(), faces = cursor.u32(), levels = cursor.u32(),
                   supercompression = cursor.u32();
    Ktx2Index index;
    index.dfdOffset = cursor.u32();
    index.dfdLength = cursor.u32();
    index.kvdOffset = cursor.u32();
    index.kvdLength = cursor.u32();
    index.sgdOffset = cursor.u64();
    index.sgdLength = cursor.u64();
    if (!cursor.ok()) return refused(view, LoadResult::damaged("the file ends inside the KTX2 header"));
    view.vkFormat = vkFormat;

    if (supercompression != NO_SUPERCOMPRESSION)
        return refused(view, LoadResult::unsupported("supercompressed KTX2 files (" +
                                                     supercompressionName(supercompression) + ") are not supported"));
    if (vkFormat == 0)
        return refused(view,
                       LoadResult::unsupported(
                           "KTX2 files without a Vulkan format (Basis Universal and the like) are not supported"));
    if (faces == CUBE_MAP_FACES) return refused(view, LoadResult::unsupported("cube maps are not supported"));
    if (faces != 1)
        return refused(view, LoadResult::damaged("the KTX2 header gives " + std::to_string(faces) + " faces"));
    if (layers > 0) return refused(view, LoadResult::unsupported("texture arrays are not supported"));
    if (depth > 0) return refused(view, LoadResult::unsupported("volume textures are not supported"));
    if (width == 0) return refused(view, LoadResult::damaged("the KTX2 header gives no size"));
    if (height == 0) return refused(view, LoadResult::unsupported("1D textures are not supported"));
    const Ktx2Format* format = ktx2FormatOf(vkFormat);
    if (!format) return refused(view, LoadResult::unsupported(ktx2UnsupportedFormat(vkFormat)));
    if (typeSize != format->typeSize)
        return refused(view, LoadResult::damaged("the KTX2 header's type size does not match its format"));
    if (width > uint32_t(INT_MAX) || height > uint32_t(INT_MAX))
        return refused(view, LoadResult::tooLarge("the picture is too large to hold"));
    view.width = int(width);
    view.height = int(height);
    if (levels > uint32_t(mipLevelCount(view.width, view.height)))
        return refused(view, LoadResult::damaged("the KTX2 header gives more levels than its sides have"));
    if (levels == 0 && format->blockSide > 1)
        return refused(view, LoadResult::damaged("the KTX2 header gives no levels for a block format"));
    view.levelCount = levels == 0 ? 1 : int(levels);
    view.headerRead = true;

    if (LoadResult read = readLevels(cursor, *format, fileSize, view); !read) return refused(view, read);
    if (sections) *sections = index;
    return view;
}

Ktx2View parseKtx2(const uint8_t* data, size_t size)
{
    Ktx2Index index;
    Ktx2View view = parseKtx2Header(data, size, size, &index);
    if (!view.readable()) return view;
    if (LoadResult read = readSections(data, size, index, view); !read) return refused(view, read);
    return view;
}
