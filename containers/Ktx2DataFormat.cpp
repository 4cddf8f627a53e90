#include "containers/Ktx2DataFormat.h"

#include "bytes/ByteOrder.h"

namespace {

constexpr uint32_t VENDOR_KHRONOS = 0, DESCRIPTOR_BASIC_FORMAT = 0;
constexpr uint32_t DESCRIPTOR_VERSION = 2;  // the version every current tool writes
constexpr uint32_t BASIC_BLOCK_SIZE = 24 + 2 * 16;
constexpr uint32_t MODEL_BC5 = 132;
// Sampled data, not colour: linear, and the primaries Khronos' tools put on every BC format.
constexpr uint32_t PRIMARIES_BT709 = 1, TRANSFER_LINEAR = 1, FLAGS_STRAIGHT_ALPHA = 0;
constexpr uint8_t BLOCK_SIDE_LESS_ONE = 3;  // 4x4 blocks, each side stored less one
constexpr uint8_t BLOCK_BYTES = 16;
constexpr uint32_t CHANNEL_RED = 0, CHANNEL_GREEN = 1;
constexpr uint32_t CHANNEL_BITS_LESS_ONE = 63;  // each channel is a 64-bit BC4 block
constexpr uint32_t UNSIGNED_LOWER = 0, UNSIGNED_UPPER = 0xFFFFFFFF;

uint8_t* putWord(uint8_t* at, uint32_t word)
{
    putU32le(at, word);
    return at + 4;
}

uint8_t* putSample(uint8_t* at, uint32_t channel, uint32_t bitOffset)
{
    at = putWord(at, bitOffset | CHANNEL_BITS_LESS_ONE << 16 | channel << 24);  // no qualifier bits: unsigned
    at = putWord(at, 0);                                                        // the sample lies at the origin
    at = putWord(at, UNSIGNED_LOWER);
    return putWord(at, UNSIGNED_UPPER);
}

}  // namespace

void writeBc5DataFormatDescriptor(uint8_t out[BC5_DATA_FORMAT_DESCRIPTOR_SIZE])
{
    uint8_t* at = putWord(out, uint32_t(BC5_DATA_FORMAT_DESCRIPTOR_SIZE));
    at = putWord(at, VENDOR_KHRONOS | DESCRIPTOR_BASIC_FORMAT << 17);
    at = putWord(at, DESCRIPTOR_VERSION | BASIC_BLOCK_SIZE << 16);
    at = putWord(at, MODEL_BC5 | PRIMARIES_BT709 << 8 | TRANSFER_LINEAR << 16 | FLAGS_STRAIGHT_ALPHA << 24);
    const uint8_t blockDimensions[4] = {BLOCK_SIDE_LESS_ONE, BLOCK_SIDE_LESS_ONE, 0, 0};
    at = putWord(at, u32le(blockDimensions));
    at = putWord(at, BLOCK_BYTES);  // bytes of plane 0; planes 1 to 7 hold none
    at = putWord(at, 0);
    at = putSample(at, CHANNEL_RED, 0);
    putSample(at, CHANNEL_GREEN, 64);
}
