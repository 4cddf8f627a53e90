// Height map in, 3Dc DDS out: the normal map's X and Y channels each go
// through the external DXT5 compressor in the alpha bytes of a temporary
// file, and the alpha blocks of both results are paired into 3Dc blocks.
//
// Exit status 0 means the output is there, complete. Runs in one folder take
// turns with the temporary files (TemporaryFilesLock); nothing is written
// through a link planted at a temporary name; an interrupted run removes
// what it made; the output replaces the old one only once it is whole.
#include "Pipeline.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FileBytes.h"
#include "FileSystem.h"
#include "Image.h"
#include "InterruptCleanup.h"
#include "OutputFile.h"
#include "Platform.h"
#include "TemporaryFilesLock.h"
#include "formats/DDS.h"

namespace {

const char* const TEMP_NAMES[2] = {"TempChannelX.dds", "TempChannelY.dds"};
const char* const COMPRESSOR_COMMAND = "texconv.exe -f DXT5 -mf BOX -nologo ";
constexpr int CHANNEL_FILES = 2;

// Slots of the files an interruption removes: the channel files, the
// compressor's partial files, the output being written, and the lock last.
enum CleanupSlot { CHANNEL_SLOT = 0, PARTIAL_SLOT = 2, OUTPUT_SLOT = 4, LOCK_SLOT = 5 };
static_assert(LOCK_SLOT < CLEANUP_SLOTS, "every file of the run has a slot");

std::string partialNameOf(const char* name) { return std::string(name) + ".partial"; }

// Deletes the channel files and anything the compressor left, and stops
// watching them.
void deleteTemporaryFiles()
{
    for (int channel = 0; channel < CHANNEL_FILES; ++channel) {
        deleteFile(TEMP_NAMES[channel]);
        deleteFile(partialNameOf(TEMP_NAMES[channel]).c_str());
        keepOnInterrupt(CHANNEL_SLOT + channel);
        keepOnInterrupt(PARTIAL_SLOT + channel);
    }
}

// Leaves the channel files on disk, as a run whose compressor cannot be
// started does, for the user to look at.
void keepTemporaryFiles()
{
    for (int slot = CHANNEL_SLOT; slot < OUTPUT_SLOT; ++slot) keepOnInterrupt(slot);
}

// Writes one channel file: an uncompressed 32-bit DDS of one level. The
// pixels are white with the channel in alpha, so the B, G, R, A order of
// the file needs no reordering. Whatever stood at the name before (a stale
// file, a planted link) is removed first, and the file is made new, so
// nothing is written through a link; a directory there stops the run.
bool writeChannelFile(const char* name, const unsigned char* rgba, int width, int height, int slot)
{
    uint8_t header[DDS_HEADER_SIZE];
    if (!buildDDSHeader(header, width, height, 1, FORMAT_RGBA8)) return false;
    if (!clearForNewFile(name) || !clearForNewFile(partialNameOf(name).c_str())) return false;
    removeOnInterrupt(CHANNEL_SLOT + slot, name);
    removeOnInterrupt(PARTIAL_SLOT + slot, partialNameOf(name).c_str());
    FileWriter writer;
    if (!writer.create(name) || !writer.write(header, sizeof header)) return writer.finish();
    writer.write(rgba, size_t(width) * height * 4);
    return writer.finish();
}

enum class ChannelsOutcome { COMPRESSED, FAILED, COMPRESSOR_MISSING };

// Writes each channel into the alpha bytes of an all-white RGBA image, saves
// it and has the compressor rewrite it in place. Prints the failure.
ChannelsOutcome compressChannels(const Image& normals, unsigned char* rgba)
{
    const int count = normals.getPixelCount(0, 1);
    const int channels = getChannels(normals.format);
    const unsigned char* source = normals.getPixels(0);
    std::memset(rgba, 0xFF, size_t(count) * 4);
    for (int channel = 0; channel < CHANNEL_FILES; ++channel) {
        const char* name = TEMP_NAMES[channel];
        for (int j = 0; j < count; ++j) rgba[size_t(j) * 4 + 3] = source[size_t(j) * channels + channel];
        if (!writeChannelFile(name, rgba, normals.getWidth(0), normals.getHeight(0), channel)) {
            std::printf("Couldn't write \"%s\"\n", name);
            return ChannelsOutcome::FAILED;
        }
        const std::string command = COMPRESSOR_COMMAND + std::string(name);
        switch (runCommand(command.c_str())) {
        case CommandOutcome::SUCCEEDED: break;
        case CommandOutcome::NOT_STARTED:
            std::printf("Couldn't run \"%s\"\n", command.c_str());
            return ChannelsOutcome::COMPRESSOR_MISSING;
        case CommandOutcome::FAILED:
            // The compressor has said why on standard error.
            std::printf("Couldn't read \"%s\"\n", name);
            return ChannelsOutcome::FAILED;
        }
    }
    return ChannelsOutcome::COMPRESSED;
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
        const int blocks = blocksAcross(x.getWidth(level)) * blocksAcross(x.getHeight(level));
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

// An input that the run would overwrite and delete: a temporary file of
// this folder, or the output itself under another name. Prints why.
bool inputWouldBeDestroyed(const char* inputName, const std::string& outputName)
{
    for (const char* temporary : TEMP_NAMES) {
        if (sameFile(inputName, temporary)) {
            std::printf("Couldn't use \"%s\": it is the temporary file \"%s\"\n", inputName, temporary);
            return true;
        }
    }
    if (sameFile(inputName, outputName.c_str())) {
        std::printf("Couldn't use \"%s\": it is the output file \"%s\"\n", inputName, outputName.c_str());
        return true;
    }
    return false;
}

struct FreeOnExit {
    void* buffer;
    ~FreeOnExit() { std::free(buffer); }
};

}  // namespace

int runBumpweld(int argc, char** argv)
{
    if (argc < 2) {
        std::printf("Usage:\nBumpweld <file>\n\n<file> can be of either DDS, TGA, PNG, JPG, PCX or BMP format.\n");
        return -1;
    }
    const char* inputName = argv[1];

    Image input;
    // 16-bit grey heights keep every bit: the normal map of a gentle slope
    // then has no terraces.
    if (const LoadResult loaded = loadImageFile(input, inputName, RGB_ORDER, MIPS_NONE, KEEP_16_BIT_GREY); !loaded) {
        std::printf("Couldn't open \"%s\"\n", inputName);
        std::fflush(stdout);  // the reason follows the message on a shared console
        std::fprintf(stderr, "%s: %s\n", inputName, loaded.reason().c_str());
        return -1;
    }
    const std::string outputName = outputNameFor(inputName);
    if (inputWouldBeDestroyed(inputName, outputName)) return -1;
    // 8-bit grey stays as it is (toGrayScale refuses it), and so does 16-bit grey.
    if (input.format != FORMAT_I16) input.toGrayScale(RGB_ORDER, SHRINK_BUFFER);
    input.toNormalMap(RGB_ORDER, DROP_HEIGHT);
    if (input.format != FORMAT_RGB8) {
        std::printf("Couldn't convert \"%s\" to a normal map\n", inputName);
        std::fflush(stdout);
        std::fprintf(stderr, "%s: pixels of this kind cannot become a height map\n", inputName);
        return -1;
    }

    const int width = input.getWidth(0), height = input.getHeight(0);
    FreeOnExit rgba{std::malloc(size_t(input.getPixelCount(0, 1)) * 4)};
    if (!rgba.buffer) {
        std::printf("Not enough memory for \"%s\"\n", inputName);
        return -1;
    }

    installInterruptCleanup(endRunningChild);
    TemporaryFilesLock lock;
    if (!lock.acquire(LOCK_SLOT)) {
        std::printf("Couldn't lock \"%s\"\n", LOCK_FILE_NAME);
        return -1;
    }
    switch (compressChannels(input, static_cast<unsigned char*>(rgba.buffer))) {
    case ChannelsOutcome::COMPRESSED: break;
    case ChannelsOutcome::COMPRESSOR_MISSING: keepTemporaryFiles(); return -1;
    case ChannelsOutcome::FAILED: deleteTemporaryFiles(); return -1;
    }
    std::free(rgba.buffer);
    rgba.buffer = nullptr;

    // MIPS_ROOM reads every level the compressor wrote; blocks have no
    // channel order to change.
    Image x, y;
    const bool xLoaded = x.loadImage(TEMP_NAMES[0], BGR_ORDER, MIPS_ROOM);
    const bool yLoaded = y.loadImage(TEMP_NAMES[1], BGR_ORDER, MIPS_ROOM);
    const char* unusable = !usableChannel(x, xLoaded, width, height)   ? TEMP_NAMES[0]
                           : !usableChannel(y, yLoaded, width, height) ? TEMP_NAMES[1]
                                                                       : nullptr;
    if (unusable) {
        std::printf("Couldn't read \"%s\"\n", unusable);
        deleteTemporaryFiles();
        return -1;
    }

    std::printf("\nGenerating 3Dc texture\n");
    const size_t blockBytes = size_t(x.getMipMappedSize(0, ALL_LEVELS));
    FreeOnExit blocks{std::malloc(blockBytes)};
    if (!blocks.buffer) {
        std::printf("Not enough memory for \"%s\"\n", inputName);
        deleteTemporaryFiles();
        return -1;
    }
    joinBlocks(x, y, static_cast<unsigned char*>(blocks.buffer));

    std::printf("Deleting temporary files\n");
    deleteTemporaryFiles();
    lock.release();

    std::printf("Outputting file: %s\n", outputName.c_str());
    uint8_t header[DDS_HEADER_SIZE];
    const bool written = buildDDSHeader(header, x.getWidth(0), x.getHeight(0), x.getMipLevelCount(), FORMAT_ATI2) &&
                         replaceFile(outputName, {{header, sizeof header}, {blocks.buffer, blockBytes}}, OUTPUT_SLOT);
    if (!written) {
        std::printf("Couldn't write \"%s\"\n", outputName.c_str());
        return -1;
    }
    return 0;
}
