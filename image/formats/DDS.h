// DDS pieces for programs that write DDS level data themselves, a level at a
// time, instead of from one record.
#pragma once

#include <cstdint>

#include "../Image.h"

constexpr int kDDSHeaderSize = 128;

// The 128 bytes (magic included) that saveDDS writes ahead of `levelCount`
// levels of the format. False for a format the writer does not take.
bool buildDDSHeader(uint8_t header[128], int width, int height, int levelCount, PixelFormat format);
