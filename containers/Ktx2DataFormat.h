// The data format descriptor a KTX2 file of 3Dc (BC5 UNORM) blocks
// carries: one basic descriptor block naming the BC5 colour model, 4x4
// blocks of 16 bytes, red in the first 64 bits and green in the last, with
// linear values (the same fields Khronos' own tools write for the format).
#pragma once

#include <cstddef>
#include <cstdint>

// The descriptor's total size word, the basic block's 24 bytes and two samples of 16.
constexpr size_t BC5_DATA_FORMAT_DESCRIPTOR_SIZE = 4 + 24 + 2 * 16;

void writeBc5DataFormatDescriptor(uint8_t out[BC5_DATA_FORMAT_DESCRIPTOR_SIZE]);
