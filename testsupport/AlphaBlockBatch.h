// Test and benchmark support: many interpolated-alpha blocks in one call.
#pragma once

#include <cstddef>
#include <cstdint>

// Encodes `count` blocks with encodeAlphaBlock: 16 values each in `values`,
// 8 bytes each in `out`.
void encodeAlphaBlocks(const uint8_t* values, size_t count, uint8_t* out);
