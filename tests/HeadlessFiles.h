// Heights for the tests of headerless height files, and the files of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/ImageSettings.h"

// Asymmetric 16-bit heights of a w x h map, rows from the top, whose low
// bytes carry detail of their own.
inline std::vector<unsigned> headlessHeights16(int w, int h)
{
    std::vector<unsigned> v;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) v.push_back(unsigned((x * 9001 + y * 4099 + x * y * 613) % 65536));
    return v;
}

// The file of `values`, each as `bytes` bytes in `order`.
template <typename Value>
std::string headlessFile(const std::vector<Value>& values, int bytes, ByteOrder order)
{
    std::string file;
    for (const Value v : values)
        for (int i = 0; i < bytes; ++i)
            file += char(uint32_t(v) >> 8 * (order == ByteOrder::LITTLE ? i : bytes - 1 - i));
    return file;
}
