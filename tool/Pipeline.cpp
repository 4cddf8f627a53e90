// Height map in, 3Dc DDS out: the normal map's X and Y channels each go
// through the external DXT5 compressor in the alpha bytes of a temporary
// file, and the alpha blocks of both results are paired into 3Dc blocks.
#include "Pipeline.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Image.h"
#include "Platform.h"

namespace {

const char* const kTempNames[2] = {"TempChannelX.dds", "TempChannelY.dds"};
constexpr int kQuality = 75;

void deleteTemporaryFiles()
{
    deleteFile(kTempNames[0]);
    deleteFile(kTempNames[1]);
}

// Writes each channel into the alpha bytes of an all-white RGBA image, saves
// it and has the compressor rewrite it in place. False when the compressor
// cannot be started (the files written so far stay).
bool compressChannels(const Image& normals, unsigned char* rgba)
{
    const int count = normals.getPixelCount(0, 1);
    const int channels = getChannels(normals.format);
    const unsigned char* source = normals.getPixels(0);
    std::memset(rgba, 0xFF, size_t(count) * 4);
    for (int channel = 0; channel < 2; ++channel) {
        for (int j = 0; j < count; ++j) rgba[size_t(j) * 4 + 3] = source[size_t(j) * channels + channel];
        Image channelImage;
        channelImage.adoptPixels(rgba, normals.getWidth(0), normals.getHeight(0), FORMAT_RGBA8, false, false);
        channelImage.saveImage(kTempNames[channel], true, kQuality);
        const std::string command = std::string("texconv.exe -f DXT5 -mf BOX -nologo ") + kTempNames[channel];
        if (!runCommand(command.c_str())) return false;
    }
    return true;
}

// What the join needs of a compressed channel file: DXT5 blocks of the
// channel's size, with every level of the chain.
bool usableChannel(const Image& channel, bool loaded, int width, int height)
{
    return loaded && channel.format == FORMAT_DXT5 && channel.width == width && channel.height == height &&
           channel.levelCount == channel.getMipLevelCount();
}

// Pairs the alpha blocks: Y's first 8 bytes, then X's, level by level.
void joinBlocks(const Image& x, const Image& y, unsigned char* out)
{
    for (int level = 0; level < x.levelCount; ++level) {
        const unsigned char* ySource = y.getPixels(level);
        const unsigned char* xSource = x.getPixels(level);
        const int blocks = ((x.getWidth(level) + 3) / 4) * ((x.getHeight(level) + 3) / 4);
        for (int b = 0; b < blocks; ++b) {
            std::memcpy(out, ySource, 8);
            std::memcpy(out + 8, xSource, 8);
            ySource += 16;
            xSource += 16;
            out += 16;
        }
    }
}

// The input name less its extension, followed by "3Dc.dds".
std::string outputNameFor(const char* inputName)
{
    std::string name(inputName);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name + "3Dc.dds";
}

}  // namespace

int runBumpweld(int argc, char** argv)
{
    if (argc < 2) {
        std::printf("Usage:\nBumpweld <file>\n\n<file> can be of either DDS, TGA, PNG, JPG, PCX or BMP format.\n");
        return -1;
    }
    const char* inputName = argv[1];

    Image input;
    if (!input.loadImage(inputName, true, 0)) {
        std::printf("Couldn't open \"%s\"\n", inputName);
        return -1;
    }
    input.toGrayScale(true, true);
    input.toNormalMap(true, false);
    if (input.format != FORMAT_RGB8) {
        std::printf("Couldn't convert \"%s\" to a normal map\n", inputName);
        return -1;
    }

    const int width = input.getWidth(0), height = input.getHeight(0);
    auto* rgba = static_cast<unsigned char*>(std::malloc(size_t(input.getPixelCount(0, 1)) * 4));
    if (!rgba) {
        std::printf("Not enough memory for \"%s\"\n", inputName);
        return -1;
    }
    const bool compressed = compressChannels(input, rgba);
    std::free(rgba);
    if (!compressed) return -1;

    Image x, y;
    const bool xLoaded = x.loadImage(kTempNames[0], false, 1);
    const bool yLoaded = y.loadImage(kTempNames[1], false, 1);
    const char* unusable = !usableChannel(x, xLoaded, width, height)   ? kTempNames[0]
                           : !usableChannel(y, yLoaded, width, height) ? kTempNames[1]
                                                                       : nullptr;
    if (unusable) {
        std::printf("Couldn't read \"%s\"\n", unusable);
        deleteTemporaryFiles();
        return -1;
    }

    std::printf("\nGenerating 3Dc texture\n");
    auto* blocks = static_cast<unsigned char*>(std::malloc(size_t(x.getMipMappedSize(0, ALL_LEVELS))));
    if (!blocks) {
        std::printf("Not enough memory for \"%s\"\n", inputName);
        deleteTemporaryFiles();
        return -1;
    }
    joinBlocks(x, y, blocks);

    std::printf("Deleting temporary files\n");
    deleteTemporaryFiles();

    const std::string outputName = outputNameFor(inputName);
    std::printf("Outputting file: %s\n", outputName.c_str());
    Image output;
    output.adoptPixels(blocks, x.getWidth(0), x.getHeight(0), FORMAT_ATI2, true, true);
    output.saveImage(outputName.c_str(), true, kQuality);
    return 0;
}
