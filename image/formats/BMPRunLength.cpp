// Codes come in byte pairs. A count and a value repeat the value (two
// alternating indices in RLE4); a zero count and a value of 0, 1 or 2 end the
// row, end the picture or move right and up by the next two bytes; a zero
// count and a larger value give that many indices as they are, padded to an
// even number of bytes.
#include "image/formats/BMPRunLength.h"

#include <algorithm>

#include "bytes/ByteCursor.h"

namespace {

constexpr uint8_t END_OF_ROW = 0, END_OF_PICTURE = 1, MOVE = 2;

}  // namespace

LoadResult expandRunLength(const uint8_t* data, size_t size, int bitsPerIndex, size_t width, size_t rows,
                           uint8_t* indices)
{
    const bool fourBit = bitsPerIndex == 4;
    ByteCursor in(data, size);
    // A run may spill into the bits that pad a stored row to four bytes, as
    // some writers let it; those pixels are dropped. Past them is damage.
    const size_t rowRoom = size_t((uint64_t(width) * uint64_t(bitsPerIndex) + 31) / 32 * 32 / uint64_t(bitsPerIndex));
    size_t x = 0, y = 0;
    // Pillow and the browsers show what decoded when the data stops short.
    while (in.remaining() >= 2) {
        const uint8_t count = in.u8(), value = in.u8();
        if (count > 0 || value > MOVE) {
            const bool literal = count == 0;
            const size_t pixels = literal ? value : count;
            if (y >= rows) return LoadResult::damaged("run-length data goes on past the top row");
            if (pixels > rowRoom - x) return LoadResult::damaged("a run goes past the end of its row");
            const size_t literalBytes = fourBit ? (pixels + 1) / 2 : pixels;
            const uint8_t* literalData = literal ? in.take(literalBytes) : nullptr;
            if (literal && !literalData) return LoadResult::damaged("the file ends inside a run of pixels");
            if (literal && literalBytes % 2 != 0) in.skip(1);
            // Pixels in the row's padding are not stored, so no pointer leaves the picture.
            const size_t shown = x < width ? std::min(pixels, width - x) : 0;
            for (size_t i = 0; i < shown; ++i) {
                const uint8_t byte = literal ? literalData[fourBit ? i / 2 : i] : value;
                indices[y * width + x + i] = !fourBit ? byte : i % 2 == 0 ? uint8_t(byte >> 4) : uint8_t(byte & 0x0F);
            }
            x += pixels;
            continue;
        }
        if (value == END_OF_PICTURE) return {};
        if (value == END_OF_ROW) {
            x = 0;
            ++y;
            continue;
        }
        const uint8_t right = in.u8(), up = in.u8();
        if (!in.ok()) break;
        x += right;
        y += up;
        if (x > rowRoom || y > rows) return LoadResult::damaged("a move in the run-length data leaves the picture");
    }
    return {};
}
