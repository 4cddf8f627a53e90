#include "preview/NormalMapFile.h"

#include <cstring>
#include <string>

#include "bytes/AsciiText.h"
#include "image/formats/ImageBytes.h"
#include "preview/DdsNormalMap.h"
#include "preview/Ktx2NormalMap.h"
#include "system/FileBytes.h"

namespace {

// Checks the header of a whole file and records what it says; the image
// loader then reads the blocks.
using Describer = LoadResult (*)(const uint8_t* data, size_t size, NormalMapFile& file);

struct Container {
    const char* extension;  // as the image loader picks its reader
    Describer describe;
};

const Container CONTAINERS[] = {
    {".dds", describeDdsNormalMap},
    {".ktx2", describeKtx2NormalMap},
};

const Container* containerFor(const char* fileName)
{
    const char* dot = std::strrchr(fileName, '.');
    if (!dot) return nullptr;
    for (const Container& container : CONTAINERS)
        if (equalsIgnoringCase(dot, container.extension)) return &container;
    return nullptr;
}

std::string knownExtensions()
{
    std::string names;
    for (const Container& container : CONTAINERS)
        names += (names.empty() ? "" : ", ") + std::string(container.extension);
    return names;
}

}  // namespace

LoadResult readNormalMapFile(const char* fileName, NormalMapFile& file)
{
    file.blocks.clear();
    const Container* container = containerFor(fileName);
    if (!container) return LoadResult::unsupported("not a 3Dc file: the preview reads " + knownExtensions() + " files");
    FileByteBuffer bytes;
    if (const LoadResult read = readRegularFileBytes(fileName, bytes); !read) return read;
    const LoadResult described = container->describe(bytes.data(), bytes.size(), file);
    if (!described) return described;
    // MIPS_ROOM: the levels the file holds, the blocks as they stand.
    const LoadResult loaded = loadImageBytes(file.blocks, fileName, bytes.data(), bytes.size(), {RGB_ORDER, MIPS_ROOM});
    if (loaded && file.blocks.format != FORMAT_ATI2) {
        file.blocks.clear();
        return LoadResult::unsupported("not a 3Dc file");
    }
    return loaded;
}
