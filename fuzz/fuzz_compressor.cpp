// The compressor's whole job on arbitrary input files: a file it cannot take
// is left exactly as it was, with no partial file beside it; one it takes
// becomes a DXT5 file of the same size with every level of the chain.
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "fuzz/FuzzFile.h"
#include "image/Image.h"
#include "system/FileBytes.h"
#include "texconv/CompressFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string input = scratchName("compress", ".dds");
    if (!writeScratch(input, data, size)) return 0;

    Image original;
    const bool takes =
        original.loadImage(input.c_str(), RGB_ORDER, MIPS_NONE) && compressorTakes(parseDds(data, size).layout);
    const bool compressed = compressFileInPlace(input, 1).empty();
    if (compressed != takes) __builtin_trap();

    FileByteBuffer after;
    if (!readFileBytes(input.c_str(), after)) __builtin_trap();
    if (!compressed && (after.size() != size || !std::equal(after.begin(), after.end(), data))) __builtin_trap();
    if (compressed) {
        Image result;
        if (!result.loadImage(input.c_str(), BGR_ORDER, MIPS_ROOM) || result.format != FORMAT_DXT5 ||
            result.width != original.width || result.height != original.height ||
            result.levelCount != result.getMipLevelCount())
            __builtin_trap();
    }
    if (std::FILE* partial = std::fopen((input + ".partial").c_str(), "rb")) {
        std::fclose(partial);
        __builtin_trap();
    }
    std::remove(input.c_str());
    return 0;
}
