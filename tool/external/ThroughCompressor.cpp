#include "tool/external/ThroughCompressor.h"

#include <string>
#include <vector>

#include "encode/LevelBuffers.h"
#include "engine/HeightsToNormals.h"
#include "engine/WriteOutputs.h"
#include "system/FileSystem.h"
#include "system/HugePages.h"
#include "system/StageTimer.h"
#include "system/WindowsCommandLine.h"
#include "texconv/CompressorContract.h"
#include "tool/external/ChannelBytes.h"
#include "tool/external/Platform.h"
#include "tool/external/TemporaryFilesLock.h"
#include "tool/external/WorkFolder.h"

namespace {

// The most pixels the compressor takes: its channel files bound it (see
// COMPRESSOR_MOST_PIXELS). A larger picture is refused from its header.
constexpr PixelLimit EXTERNAL_COMPRESSOR_LIMIT{COMPRESSOR_MOST_PIXELS, "the external compressor"};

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

// Writes each channel into the alpha bytes of an all-white RGBA image, saves
// it and has the compressor rewrite it in place. Prints the failure. Once X
// is written only Y is kept of the normal map, so the compressor runs
// beside a third of it.
ChannelsOutcome compressChannels(Image& normals, const ChannelFiles& files, const CompressorRun& run, int threads,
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
        const std::vector<std::string> command = compressorCommand(run.compressor, threads, TEMP_NAMES[channel]);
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
// the current folder. Prints why.
bool inputIsATemporaryFile(const std::string& inputName, TemporaryPlace place, ConversionReport& report)
{
    if (place != TemporaryPlace::CURRENT_FOLDER) return false;
    for (const char* temporary : TEMP_NAMES) {
        if (sameFile(inputName.c_str(), temporary)) {
            report.message("Couldn't use \"" + inputName + "\": it is the temporary file \"" + temporary + "\"\n");
            return true;
        }
    }
    return false;
}

}  // namespace

const char* const DEFAULT_COMPRESSOR = COMPRESSOR_PROGRAM;

bool convertThroughCompressor(const std::string& inputName, std::vector<Output>& outputs,
                              const EngineSettings& settings, const CompressorRun& run, ConversionReport& report)
{
    const auto progress = [&](const std::string& message) {
        if (!run.quiet) report.message(message);
    };
    const auto failed = [&](const ConversionResult& result) {
        reportFailure(result, settings.height, report);
        return false;
    };

    StageTimer timer;
    Image heights;
    // The normal map is derived on another core as the rows are read, where
    // the reader goes row by row.
    NormalMapInRows normalsAhead(RGB_ORDER, settings.normals);
    if (const ConversionResult read =
            readHeights(inputName, settings, EXTERNAL_COMPRESSOR_LIMIT, heights, normalsAhead);
        !read)
        return failed(read);
    timer.lap("load");
    if (inputIsATemporaryFile(inputName, run.place, report)) return false;
    if (const ConversionResult checked = checkOutputs(inputName, InputKind::FILE, outputs); !checked)
        return failed(checked);
    if (const ConversionResult derived = deriveNormals(inputName, heights, normalsAhead, settings, nullptr); !derived)
        return failed(derived);
    Image& normals = heights;
    timer.lap("grey and normal map");

    const int width = normals.getWidth(0), height = normals.getHeight(0);

    TemporaryFilesLock lock;
    WorkFolder folder;
    if (run.place == TemporaryPlace::CURRENT_FOLDER) {
        if (!lock.acquire()) {
            report.message(std::string("Couldn't lock \"") + LOCK_FILE_NAME + "\"\n");
            return false;
        }
    } else if (const Status made = folder.create(workFolderFileNames()); !made) {
        report.message("Couldn't make a folder for temporary files in \"" + temporaryFilesFolder() + "\"\n");
        report.reason(inputName + ": " + made.message() + "\n");
        return false;
    }
    const ChannelFiles files(run.place == TemporaryPlace::CURRENT_FOLDER ? nullptr : &folder);
    timer.lap("working place ready");
    switch (compressChannels(normals, files, run, settings.threads, timer, report)) {
    case ChannelsOutcome::COMPRESSED: break;
    case ChannelsOutcome::COMPRESSOR_MISSING:
        if (run.place == TemporaryPlace::CURRENT_FOLDER) {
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

    for (const Output& output : outputs) progress("Outputting file: " + output.file + "\n");
    const BlockOrder order = blockOrderIn(settings.container, settings.order);
    const auto joinBlocks = [&](const ChainBlocks& take) {
        return handJoinedBlocks(x.blocks(), y.blocks(), width, height, order, take);
    };
    if (const ConversionResult written = writeOutputs(outputs, width, height, settings, joinBlocks); !written) {
        reportFailure(written, settings.height, report);
        return false;
    }
    timer.lap("temporary files deleted, blocks joined, output written");
    return true;
}
