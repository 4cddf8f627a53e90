#include "image/BlockDecoding.h"

#include "bytes/ByteOrder.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr int TEXELS_PER_BLOCK = 16;

// Reads up to eight bytes as one little-endian number, for the index fields.
uint64_t readLittle(const uint8_t* bytes, int count)
{
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

void setTexel(uint8_t* texel, int r, int g, int b, int a)
{
    texel[0] = uint8_t(r);
    texel[1] = uint8_t(g);
    texel[2] = uint8_t(b);
    texel[3] = uint8_t(a);
}

// Nearest integer to numerator / denominator. The denominators used here (5, 7)
// never produce a tie, so the direction of tie-breaking does not matter.
int divideRounded(int numerator, int denominator)
{
    const int half = denominator / 2;
    return numerator >= 0 ? (numerator + half) / denominator : -((-numerator + half) / denominator);
}

// --- BC1 colour -------------------------------------------------------------

struct Colour {
    int r, g, b, a;
};

// Bit replication maps 0 to 0 and the top code to 255, unlike a plain shift.
Colour expand565(uint16_t packed)
{
    const int r = packed >> 11 & 0x1F, g = packed >> 5 & 0x3F, b = packed & 0x1F;
    return {r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2, 255};
}

Colour mixTwoThirds(Colour near, Colour far)
{
    return {(2 * near.r + far.r + 1) / 3, (2 * near.g + far.g + 1) / 3, (2 * near.b + far.b + 1) / 3, 255};
}

Colour mixHalf(Colour a, Colour b) { return {(a.r + b.r + 1) / 2, (a.g + b.g + 1) / 2, (a.b + b.b + 1) / 2, 255}; }

// BC2 and BC3 carry alpha elsewhere, so their colour block never uses the
// three-colour mode even when c0 <= c1.
void decodeColourBlock(const uint8_t* block, bool alwaysFourColours, uint8_t rgba[64])
{
    const uint16_t packed0 = u16le(block), packed1 = u16le(block + 2);
    const Colour c0 = expand565(packed0), c1 = expand565(packed1);

    Colour palette[4] = {c0, c1};
    if (alwaysFourColours || packed0 > packed1) {
        palette[2] = mixTwoThirds(c0, c1);
        palette[3] = mixTwoThirds(c1, c0);
    } else {
        palette[2] = mixHalf(c0, c1);
        palette[3] = {0, 0, 0, 0};
    }

    const uint64_t indices = readLittle(block + 4, 4);
    for (int i = 0; i < TEXELS_PER_BLOCK; ++i) {
        const Colour& c = palette[indices >> (2 * i) & 3];
        setTexel(rgba + 4 * i, c.r, c.g, c.b, c.a);
    }
}

// --- BC4 single channel -----------------------------------------------------

// -128 and -127 both mean -1.0, so the range stays symmetric about zero.
int readSignedEndpoint(uint8_t byte) { return int8_t(byte) < -127 ? -127 : int8_t(byte); }

// Values come out in 0..255 for unsigned blocks and -127..127 for signed ones.
void buildChannelPalette(const uint8_t* block, bool isSigned, int palette[8])
{
    const int a0 = isSigned ? readSignedEndpoint(block[0]) : block[0];
    const int a1 = isSigned ? readSignedEndpoint(block[1]) : block[1];
    const int low = isSigned ? -127 : 0, high = isSigned ? 127 : 255;

    palette[0] = a0;
    palette[1] = a1;
    if (a0 > a1) {
        for (int i = 1; i <= 6; ++i) palette[i + 1] = divideRounded((7 - i) * a0 + i * a1, 7);
    } else {
        for (int i = 1; i <= 4; ++i) palette[i + 1] = divideRounded((5 - i) * a0 + i * a1, 5);
        palette[6] = low;
        palette[7] = high;
    }
}

// Half up, so that 0 lands on 128 rather than 127.
int signedToByte(int value) { return ((value + 127) * 510 + 254) / 508; }

// Writes the decoded channel to every 4th byte starting at `out`.
void decodeChannelBlock(const uint8_t* block, bool isSigned, uint8_t* out)
{
    int palette[8];
    buildChannelPalette(block, isSigned, palette);

    const uint64_t indices = readLittle(block + 2, 6);
    for (int i = 0; i < TEXELS_PER_BLOCK; ++i) {
        const int value = palette[indices >> (3 * i) & 7];
        out[4 * i] = uint8_t(isSigned ? signedToByte(value) : value);
    }
}

void decodeGreyBlock(const uint8_t* block, bool isSigned, uint8_t rgba[64])
{
    decodeChannelBlock(block, isSigned, rgba);
    for (int i = 0; i < TEXELS_PER_BLOCK; ++i) {
        uint8_t* texel = rgba + 4 * i;
        setTexel(texel, texel[0], texel[0], texel[0], 255);
    }
}

void decodeRedGreenBlock(const uint8_t* block, bool isSigned, uint8_t rgba[64])
{
    for (int i = 0; i < TEXELS_PER_BLOCK; ++i) setTexel(rgba + 4 * i, 0, 0, 0, 255);
    decodeChannelBlock(block, isSigned, rgba);
    decodeChannelBlock(block + 8, isSigned, rgba + 1);
}

void decodeExplicitAlpha(const uint8_t* block, uint8_t rgba[64])
{
    const uint64_t nibbles = readLittle(block, 8);
    for (int i = 0; i < TEXELS_PER_BLOCK; ++i) rgba[4 * i + 3] = uint8_t((nibbles >> (4 * i) & 0xF) * 17);
}

// a * b into `product`, false if it does not fit in size_t.
bool multiplyFits(size_t a, size_t b, size_t* product)
{
    if (a != 0 && b > SIZE_MAX / a) return false;
    *product = a * b;
    return true;
}

}  // namespace

int blockBytes(BlockKind kind)
{
    return kind == BlockKind::BC1 || kind == BlockKind::BC4_UNSIGNED || kind == BlockKind::BC4_SIGNED ? 8 : 16;
}

void decodeBlock(BlockKind kind, const uint8_t* block, uint8_t rgba[64])
{
    switch (kind) {
    case BlockKind::BC1: decodeColourBlock(block, false, rgba); break;
    case BlockKind::BC2:
        decodeColourBlock(block + 8, true, rgba);
        decodeExplicitAlpha(block, rgba);
        break;
    case BlockKind::BC3:
        decodeColourBlock(block + 8, true, rgba);
        decodeChannelBlock(block, false, rgba + 3);
        break;
    case BlockKind::BC4_UNSIGNED: decodeGreyBlock(block, false, rgba); break;
    case BlockKind::BC4_SIGNED: decodeGreyBlock(block, true, rgba); break;
    case BlockKind::BC5_UNSIGNED: decodeRedGreenBlock(block, false, rgba); break;
    case BlockKind::BC5_SIGNED: decodeRedGreenBlock(block, true, rgba); break;
    }
}

bool decodeBlockLevel(BlockKind kind, const uint8_t* blocks, size_t blocksSize, int width, int height, uint8_t* rgba,
                      size_t rgbaSize)
{
    if (!blocks || !rgba || width < 1 || height < 1) return false;

    // Every size is checked before any byte is written, so a refusal leaves
    // the output untouched.
    const size_t blocksWide = (size_t(width) + 3) / 4, blocksHigh = (size_t(height) + 3) / 4;
    size_t blockCount, blocksNeeded, texelCount, rgbaNeeded;
    if (!multiplyFits(blocksWide, blocksHigh, &blockCount) ||
        !multiplyFits(blockCount, size_t(blockBytes(kind)), &blocksNeeded) ||
        !multiplyFits(size_t(width), size_t(height), &texelCount) || !multiplyFits(texelCount, 4, &rgbaNeeded) ||
        blocksSize < blocksNeeded || rgbaSize < rgbaNeeded)
        return false;

    const size_t rowBytes = size_t(width) * 4;
    const uint8_t* block = blocks;
    for (size_t blockY = 0; blockY < blocksHigh; ++blockY) {
        for (size_t blockX = 0; blockX < blocksWide; ++blockX, block += blockBytes(kind)) {
            uint8_t texels[64];
            decodeBlock(kind, block, texels);

            // Blocks on the right and bottom edges may hang past the image.
            const size_t left = blockX * 4, top = blockY * 4;
            const size_t columns = size_t(width) - left < 4 ? size_t(width) - left : 4;
            for (size_t row = 0; row < 4 && top + row < size_t(height); ++row)
                std::memcpy(rgba + (top + row) * rowBytes + left * 4, texels + row * 16, columns * 4);
        }
    }
    return true;
}

bool blockKindOf(PixelFormat format, BlockKind& kind)
{
    switch (format) {
    case FORMAT_DXT1: kind = BlockKind::BC1; return true;
    case FORMAT_DXT3: kind = BlockKind::BC2; return true;
    case FORMAT_DXT5: kind = BlockKind::BC3; return true;
    case FORMAT_ATI2: kind = BlockKind::BC5_UNSIGNED; return true;
    default: return false;
    }
}
