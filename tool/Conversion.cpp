#include "tool/Conversion.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "containers/DdsView.h"
#include "containers/Ktx2File.h"
#include "encode/LevelBuffers.h"
#include "image/Image.h"
#include "normals/MeanNormalChain.h"
#include "normals/NormalMapInRows.h"
#include "system/CaughtFailure.h"
#include "system/FileBytes.h"
#include "system/FileSystem.h"
#include "system/HugePages.h"
#include "system/InterruptCleanup.h"
#include "system/StageTimer.h"
#include "system/WindowsCommandLine.h"
#include "texconv/CompressorContract.h"
#include "tool/OutputFile.h"
#include "tool/external/ChannelBytes.h"
#include "tool/external/Platform.h"
#include "tool/external/TemporaryFilesLock.h"
#include "tool/external/WorkFolder.h"

namespace {

// The most pixels each encoder takes. The external compressor's channel
// files bound it (see COMPRESSOR_MOST_PIXELS). In this process the normal
// map is one record of three bytes a pixel, whose size is an int; the 3Dc
// blocks and the output header's 32-bit size of level 0 (about a byte a
// pixel) have room to spare. A larger picture is refused from its header.
constexpr int NORMAL_MAP_BYTES_PER_PIXEL = 3;
constexpr int64_t IN_PROCESS_MOST_PIXELS = INT_MAX / NORMAL_MAP_BYTES_PER_PIXEL;
constexpr PixelLimit EXTERNAL_COMPRESSOR_LIMIT{COMPRESSOR_MOST_PIXELS, "the external compressor"};
constexpr PixelLimit IN_PROCESS_LIMIT{IN_PROCESS_MOST_PIXELS, "the in-process encoder"};

const char* const TEMP_NAMES[2] = {"TempChannelX.dds", "TempChannelY.dds"};
constexpr int CHANNEL_FILES = 2;

// The compressor's argument vector for one channel file.
std::vector<std::string> compressorCommand(const std::string& compressor, int compressorThreads,
                                           const char* channelFile)
{
    std::vector<std::string> words{compressor};
    words.insert(words.end(), std::begin(COMPRESSOR_FIXED_ARGUMENTS), std::end(COMPRESSOR_FIXED_ARGUMENTS));
    if (compressorThreads > 0) words.insert(words.end(), {"-j", std::to_string(compressorThreads)});
    words.push_back(channelFile);
    return words;
}

// Where the channel files of one run are, and where its compressor runs.
struct ChannelFiles {
    std::string paths[CHANNEL_FILES];
    const char* compressorFolder = nullptr;  // null: the current folder
    // What an interruption removes: each channel file and the compressor's
    // partial file beside it.
    mutable RemoveOnInterrupt channelOnInterrupt[CHANNEL_FILES], partialOnInterrupt[CHANNEL_FILES];

    explicit ChannelFiles(const WorkFolder* folder)
    {
        for (int channel = 0; channel < CHANNEL_FILES; ++channel)
            paths[channel] = folder ? folder->file(TEMP_NAMES[channel]) : TEMP_NAMES[channel];
        if (folder) compressorFolder = folder->path().c_str();
    }

    // Deletes the channel files and anything the compressor left, and stops
    // watching them.
    void remove() const
    {
        for (int channel = 0; channel < CHANNEL_FILES; ++channel) {
            deleteFile(paths[channel].c_str());
            deleteFile(compressorPartialFile(paths[channel]).c_str());
            channelOnInterrupt[channel].keep();
            partialOnInterrupt[channel].keep();
        }
    }

    // Leaves the channel files on disk, as a run whose compressor cannot be
    // started does, for the user to look at.
    void keep() const
    {
        for (int channel = 0; channel < CHANNEL_FILES; ++channel) {
            channelOnInterrupt[channel].keep();
            partialOnInterrupt[channel].keep();
        }
    }
};

// The names a run makes in its private folder: each channel file and the
// compressor's partial file beside it.
std::vector<std::string> workFolderFileNames()
{
    std::vector<std::string> names;
    for (const char* name : TEMP_NAMES) names.insert(names.end(), {name, compressorPartialFile(name)});
    return names;
}

// Writes one channel file: an uncompressed 32-bit DDS of one level. The
// pixels are white with the channel in alpha, so the B, G, R, A order of
// the file needs no reordering. Whatever stood at the name before (a stale
// file, a planted link) is removed first, and the file is made new, so
// nothing is written through a link; a directory there stops the run.
// Says why it could not.
Status writeChannelFile(const std::string& name, const unsigned char* source, size_t stride, int width, int height,
                        RemoveOnInterrupt& fileOnInterrupt, RemoveOnInterrupt& partialOnInterrupt)
{
    uint8_t header[DDS_HEADER_SIZE];
    if (!buildDDSHeader(header, width, height, 1, FORMAT_RGBA8)) return Status::refused("no DDS header has this size");
    const std::string partial = compressorPartialFile(name);
    for (const std::string& taken : {name, partial}) {
        if (clearForNewFile(taken.c_str())) continue;
        if (entryKindOf(taken.c_str()) == EntryKind::DIRECTORY)
            return Status::refused(taken == name ? "is a folder" : "a folder has the name \"" + taken + "\"");
        return Status::refused("cannot remove \"" + taken + "\"");
    }
    fileOnInterrupt.watch(name);
    partialOnInterrupt.watch(partial);
    FileWriter writer;
    if (writer.create(name.c_str()) && writer.write(header, sizeof header))
        writeChannelPixels(writer, source, stride, size_t(width) * height);
    // A failed write leaves the writer failed: finish() removes the file and status() says why.
    writer.finish();
    return writer.status();
}

enum class ChannelsOutcome { COMPRESSED, FAILED, COMPRESSOR_MISSING };

// Makes the loaded heights a normal map, or says why not: pixels that
// cannot be heights, a map too large to hold, or memory.
// With `lowerLevels`, the levels below 0 are started from the heights
// too, before they give way to the normal map.
Status deriveNormals(Image& heights, NormalMapInRows& normalsAhead, const NormalMapSettings& settings,
                     MeanNormalChain* lowerLevels)
{
    const bool grey = holdsHeights(heights.format);
    if (!grey && !toGrayScaleTakes(heights.format))
        return Status::refused("pixels of this kind cannot become a height map");
    // Grey stays as it is: 16-bit heights keep every bit in the normals.
    if (!grey && !heights.toGrayScale(RGB_ORDER, SHRINK_BUFFER)) return Status::outOfMemory();
    if (lowerLevels && !lowerLevels->start(heights, settings)) return Status::outOfMemory();
    if (normalsAhead.finish(heights)) return Status();
    // The strength is finite (the options take no other), so only the size or memory is left.
    if (heights.getMipMappedSize(0, ALL_LEVELS, FORMAT_RGB8) <= 0)
        return Status::refused("the picture is too large for a normal map");
    return Status::outOfMemory();
}

// Writes each channel into the alpha bytes of an all-white RGBA image, saves
// it and has the compressor rewrite it in place. Prints the failure. Once X
// is written only Y is kept of the normal map, so the compressor runs
// beside a third of it.
ChannelsOutcome compressChannels(Image& normals, const ChannelFiles& files, const ConversionSettings& settings,
                                 StageTimer& timer, ConversionReport& report)
{
    const int width = normals.getWidth(0), height = normals.getHeight(0);
    const size_t count = size_t(width) * height, channels = size_t(getChannels(normals.format));
    FreeOnExit yPlane{nullptr};
    for (int channel = 0; channel < CHANNEL_FILES; ++channel) {
        const std::string& path = files.paths[channel];
        const bool fromPlane = yPlane.buffer != nullptr;
        const unsigned char* source = fromPlane ? yPlane.buffer : normals.getPixels(0) + channel;
        if (const Status written =
                writeChannelFile(path, source, fromPlane ? 1 : channels, width, height,
                                 files.channelOnInterrupt[channel], files.partialOnInterrupt[channel]);
            !written) {
            report.message("Couldn't write \"" + path + "\"\n");
            report.reason(path + ": " + written.message() + "\n");
            return ChannelsOutcome::FAILED;
        }
        if (channel == 0) {
            auto* plane = static_cast<unsigned char*>(allocateLarge(count));
            if (plane) {
                for (size_t j = 0; j < count; ++j) plane[j] = normals.pixels[j * channels + 1];
                yPlane.buffer = plane;
                normals.clear();
            }
        }
        timer.lap(channel == 0 ? "X channel file written" : "Y channel file written");
        const std::vector<std::string> command =
            compressorCommand(settings.compressor, settings.compressorThreads, TEMP_NAMES[channel]);
        Status ran;
        switch (runCommand(command, files.compressorFolder, &ran)) {
        case CommandOutcome::SUCCEEDED: timer.lap(channel == 0 ? "X compressor run" : "Y compressor run"); break;
        case CommandOutcome::NOT_STARTED:
            report.message("Couldn't run \"" + windowsCommandLine(command) + "\"\n");
            return ChannelsOutcome::COMPRESSOR_MISSING;
        case CommandOutcome::FAILED:
            // The compressor has said why on standard error; this says how it ended.
            report.message("Couldn't read \"" + path + "\"\n");
            report.reason(path + ": the compressor " + ran.message() + "\n");
            return ChannelsOutcome::FAILED;
        }
    }
    return ChannelsOutcome::COMPRESSED;
}

// An input that the run would overwrite and delete: a temporary file of
// the current folder, or the output itself under another name. Prints why.
bool inputWouldBeDestroyed(const std::string& inputName, const std::string& outputName, TemporaryPlace place,
                           ConversionReport& report)
{
    if (place == TemporaryPlace::CURRENT_FOLDER) {
        for (const char* temporary : TEMP_NAMES) {
            if (sameFile(inputName.c_str(), temporary)) {
                report.message("Couldn't use \"" + inputName + "\": it is the temporary file \"" + temporary + "\"\n");
                return true;
            }
        }
    }
    if (outputName != STANDARD_OUTPUT_NAME && sameFile(inputName.c_str(), outputName.c_str())) {
        report.message("Couldn't use \"" + inputName + "\": it is the output file \"" + outputName + "\"\n");
        return true;
    }
    return false;
}

// The DDS header the settings ask for ahead of a whole 3Dc chain of width x height.
DdsHeaderRequest threeDcHeaderRequest(int width, int height, const ConversionSettings& settings)
{
    DdsHeaderRequest request;
    request.width = width;
    request.height = height;
    request.levelCount = mipLevelCount(width, height);
    request.format = FORMAT_ATI2;
    request.kind = settings.container == Container::DDS_DX10 ? DdsHeaderKind::DX10 : DdsHeaderKind::LEGACY;
    request.normalFlag = settings.normalFlag;
    request.orderTag = settings.orderTag;
    return request;
}

// Hands every level's blocks to `take`, level 0 first, each level's block
// rows top first, in the order blockOrderIn() gives.
using BlockSource = std::function<ChainOutcome(const ChainBlocks& take)>;

// The halves' order in the file: KTX2's BC5 fixes X (red) first.
BlockOrder blockOrderIn(const ConversionSettings& settings)
{
    return settings.container == Container::KTX2 ? BlockOrder::X_FIRST : settings.order;
}

// A DDS file: the header the settings ask for, then the blocks as they come.
Status writeDdsOutput(const std::string& outputName, int width, int height, const ConversionSettings& settings,
                      const BlockSource& blocks)
{
    const DdsHeaderBytes header = buildDDSHeader(threeDcHeaderRequest(width, height, settings));
    if (!header) return Status::refused("no DDS header has this size");
    return writeOutputFile(outputName, [&](FileWriter& writer) {
        if (!writer.write(header.bytes, header.size)) return writer.status();
        const ChainOutcome outcome =
            blocks([&writer](int, const unsigned char* bytes, size_t size) { return writer.write(bytes, size); });
        return outcome == ChainOutcome::OUT_OF_MEMORY ? Status::outOfMemory() : writer.status();
    });
}

// A KTX2 file: the blocks are gathered first, as the file keeps level 0
// last, and written whole once every level is there.
Status writeKtx2Output(const std::string& outputName, int width, int height, const ConversionSettings& settings,
                       const BlockSource& blocks)
{
    Ktx2Bc5File file(width, height, mipLevelCount(width, height), settings.normals.green,
                     std::string("bumpweld ") + BUMPWELD_VERSION);
    if (const Status room = file.reserve(); !room) return room;
    return writeOutputFile(outputName, [&](FileWriter& writer) {
        const ChainOutcome outcome = blocks(
            [&file](int level, const unsigned char* bytes, size_t size) { return file.take(level, bytes, size); });
        if (outcome == ChainOutcome::OUT_OF_MEMORY) return Status::outOfMemory();
        return file.writeTo(writer);  // refused unless every level was filled
    });
}

// Writes a 3Dc file of width x height with its whole mip chain to
// `outputName`, in the container the settings ask for. Prints why it
// could not.
bool writeThreeDcOutput(const std::string& outputName, int width, int height, const ConversionSettings& settings,
                        const BlockSource& blocks, ConversionReport& report)
{
    const Status written = settings.container == Container::KTX2
                               ? writeKtx2Output(outputName, width, height, settings, blocks)
                               : writeDdsOutput(outputName, width, height, settings, blocks);
    if (written) return true;
    report.message("Couldn't write \"" + outputName + "\"\n");
    report.reason(outputName + ": " + written.message() + "\n");
    return false;
}

// Writes the 3Dc file of `normals` to `outputName`, the blocks made in this
// process; the normal map is freed once its second level is made.
bool writeInProcess(Image& normals, MeanNormalChain* lowerLevels, const std::string& outputName,
                    const ConversionSettings& settings, ConversionReport& report)
{
    const int width = normals.getWidth(0), height = normals.getHeight(0);
    LowerLevelPlanes meanPlanes;
    if (lowerLevels)
        meanPlanes = [lowerLevels](int, int w, int h, unsigned char* x, unsigned char* y) {
            return lowerLevels->nextLevel(w, h, x, y);
        };
    const auto chain = [&](const ChainBlocks& take) {
        const NormalLevelZero level{normals.getPixels(0), getChannels(normals.format), width, height,
                                    [&normals] { normals.clear(); }};
        return makeThreeDcChain(level, blockOrderIn(settings), settings.padding, settings.compressorThreads, take,
                                meanPlanes);
    };
    return writeThreeDcOutput(outputName, width, height, settings, chain, report);
}

}  // namespace

const char* const DEFAULT_COMPRESSOR = COMPRESSOR_PROGRAM;

std::string outputNameFor(const std::string& inputName) { return outputNameFor(inputName, Container::DDS); }

std::string outputNameFor(const std::string& inputName, Container container)
{
    std::string name(inputName);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    switch (container) {
    case Container::DDS:
    case Container::DDS_DX10: break;
    case Container::KTX2: return name + "3Dc.ktx2";
    }
    return name + "3Dc.dds";
}

void ConsoleReport::message(const std::string& text) { std::fputs(text.c_str(), stdout); }

void ConsoleReport::reason(const std::string& text)
{
    std::fflush(stdout);  // the reason follows the message on a shared console
    std::fputs(text.c_str(), stderr);
}

bool convertHeightMap(const std::string& inputName, const std::string& outputName, const ConversionSettings& settings)
{
    ConsoleReport console;
    return convertHeightMap(inputName, outputName, settings, console);
}

namespace {

bool convertOrSayWhy(const std::string& inputName, const std::string& outputName, const ConversionSettings& settings,
                     ConversionReport& report)
{
    const char* const input = inputName.c_str();
    const auto progress = [&](const std::string& message) {
        if (!settings.quiet) report.message(message);
    };

    StageTimer timer;
    Image heights;
    // 16-bit grey heights keep every bit: the normal map of a gentle slope
    // then has no terraces. The normal map is derived on another core as
    // the rows are read, where the reader goes row by row.
    NormalMapInRows normalsAhead(RGB_ORDER, settings.normals);
    DecodeOptions heightReading{RGB_ORDER, MIPS_NONE, GREY_HEIGHTS,
                                settings.encoder == Encoder::IN_PROCESS ? IN_PROCESS_LIMIT : EXTERNAL_COMPRESSOR_LIMIT};
    heightReading.height = settings.height;
    heightReading.samples = settings.samples;
    if (const LoadResult loaded = loadImageFile(heights, input, heightReading, &normalsAhead); !loaded) {
        report.message("Couldn't open \"" + inputName + "\"\n");
        const std::string asked = loaded.failure() == LoadFailure::MISSING_CHANNEL
                                      ? std::string(" for --height ") + heightSourceName(settings.height)
                                      : std::string();
        report.reason(inputName + ": " + loaded.reason() + asked + "\n");
        return false;
    }
    timer.lap("load");
    if (inputWouldBeDestroyed(inputName, outputName, settings.place, report)) return false;
    MeanNormalChain meanLevels;
    MeanNormalChain* const lowerLevels = settings.mips == MipFilter::NORMALIZE ? &meanLevels : nullptr;
    if (const Status derived = deriveNormals(heights, normalsAhead, settings.normals, lowerLevels); !derived) {
        report.message("Couldn't convert \"" + inputName + "\" to a normal map\n");
        report.reason(inputName + ": " + derived.message() + "\n");
        return false;
    }
    Image& normals = heights;

    timer.lap("grey and normal map");
    installInterruptCleanup(endRunningChild);
    if (settings.encoder == Encoder::IN_PROCESS) {
        progress("\nGenerating 3Dc texture\n");
        progress("Outputting file: " + outputName + "\n");
        const bool written = writeInProcess(normals, lowerLevels, outputName, settings, report);
        timer.lap("blocks encoded, output written");
        return written;
    }
    const int width = normals.getWidth(0), height = normals.getHeight(0);

    TemporaryFilesLock lock;
    WorkFolder folder;
    if (settings.place == TemporaryPlace::CURRENT_FOLDER) {
        if (!lock.acquire()) {
            report.message(std::string("Couldn't lock \"") + LOCK_FILE_NAME + "\"\n");
            return false;
        }
    } else if (const Status made = folder.create(workFolderFileNames()); !made) {
        report.message("Couldn't make a folder for temporary files in \"" + temporaryFilesFolder() + "\"\n");
        report.reason(inputName + ": " + made.message() + "\n");
        return false;
    }
    const ChannelFiles files(settings.place == TemporaryPlace::CURRENT_FOLDER ? nullptr : &folder);
    timer.lap("working place ready");
    switch (compressChannels(normals, files, settings, timer, report)) {
    case ChannelsOutcome::COMPRESSED: break;
    case ChannelsOutcome::COMPRESSOR_MISSING:
        if (settings.place == TemporaryPlace::CURRENT_FOLDER) {
            files.keep();
            return false;
        }
        files.remove();
        return false;
    case ChannelsOutcome::FAILED: files.remove(); return false;
    }

    ChannelBlocks x, y;
    const bool read = x.read(files.paths[0], width, height) && y.read(files.paths[1], width, height);
    timer.lap("compressed channels read");
    if (!read) {
        report.message("Couldn't read \"" + files.paths[x.blocks() ? 1 : 0] + "\"\n");
        files.remove();
        return false;
    }

    // The blocks are joined as the output is written; a mapped file's bytes
    // outlive its name.
    progress("\nGenerating 3Dc texture\n");
    progress("Deleting temporary files\n");
    files.remove();
    lock.release();
    folder.remove();

    progress("Outputting file: " + outputName + "\n");
    const auto joinBlocks = [&](const ChainBlocks& take) {
        return handJoinedBlocks(x.blocks(), y.blocks(), width, height, blockOrderIn(settings), take);
    };
    if (!writeThreeDcOutput(outputName, width, height, settings, joinBlocks, report)) return false;
    timer.lap("temporary files deleted, blocks joined, output written");
    return true;
}

}  // namespace

bool convertHeightMap(const std::string& inputName, const std::string& outputName, const ConversionSettings& settings,
                      ConversionReport& report)
{
    // Memory that runs out where nothing else catches it fails this file,
    // with its reason, rather than ending the process.
    try {
        return convertOrSayWhy(inputName, outputName, settings, report);
    } catch (const std::exception& failure) {
        report.message("Couldn't convert \"" + inputName + "\" to a normal map\n");
        report.reason(inputName + ": " + reasonForCaught(failure) + "\n");
        return false;
    }
}
