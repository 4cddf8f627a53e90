// One height map in, one 3Dc DDS out. The normal map's X and Y channels
// become alpha blocks one of two ways, with the same bytes: inside this
// process, straight into the output, or each through an external DXT5
// compressor in the alpha bytes of a temporary file, whose alpha blocks are
// then paired into 3Dc blocks.
//
// Success means the output is there, complete. Nothing is written through a
// link planted at a temporary name; an interrupted run removes what it made;
// the output replaces the old one only once it is whole.
#pragma once

#include <string>

#include "containers/DdsView.h"
#include "image/Image.h"
#include "tool/external/ChannelBytes.h"

// Where the alpha blocks are made.
enum class Encoder {
    // Inside this process: no temporary files and no other process.
    IN_PROCESS,
    // By an external DXT5 compressor, run once a channel on a channel file.
    EXTERNAL_COMPRESSOR,
};

// The compressor the tool runs when none is named.
extern const char* const DEFAULT_COMPRESSOR;

// Where the temporary channel files of an external compressor go.
enum class TemporaryPlace {
    // The current folder, under fixed names; runs there take turns with them
    // (TemporaryFilesLock), and a missing compressor leaves them to look at.
    CURRENT_FOLDER,
    // A private folder of this run's own, removed at the end whatever happens.
    PRIVATE_FOLDER,
};

// The file the blocks go in.
enum class Container {
    DDS,       // the legacy header with FourCC "ATI2": the original bytes
    DDS_DX10,  // FourCC "DX10" and a DX10 header naming BC5 UNORM
    KTX2,      // not written yet: the options refuse it
};

// How the levels below 0 are made.
enum class MipFilter {
    // X and Y bytes box-filtered, as the DXT5 compressor does: the original bytes.
    BOX,
    // Each texel the renormalised mean of the full-precision level-0
    // normals it covers (normals/MeanNormalChain.h); in this process only.
    NORMALIZE,
};

// The defaults are the original command line's conversion.
struct ConversionSettings {
    Encoder encoder = Encoder::EXTERNAL_COMPRESSOR;
    std::string compressor = DEFAULT_COMPRESSOR;  // the program an external encoder runs
    TemporaryPlace place = TemporaryPlace::CURRENT_FOLDER;
    NormalMapSettings normals;                          // edges, X and green directions, strength, slope filter
    HeightSource height = HeightSource::LUMA;           // --height: the channel the heights come from
    SampleValues samples = SampleValues::AS_DISPLAYED;  // --heights-as-stored: no gamma, no background
    BlockOrder order = BlockOrder::Y_FIRST;
    Container container = Container::DDS;
    DdsNormalFlag normalFlag = DdsNormalFlag::ABSENT;  // DDPF_NORMAL in a DDS header
    DdsOrderTag orderTag = DdsOrderTag::NONE;          // "A2XY" in a legacy X-first header
    BlockPadding padding = BlockPadding::AS_ENCODED;   // in-process only
    MipFilter mips = MipFilter::BOX;                   // NORMALIZE in-process only
    int compressorThreads = 0;                         // 0: one per core, or the compressor's own choice
    bool quiet = false;                                // failures only, no progress messages
};

// Where a conversion's messages go: the console as they come, or kept for
// a batch to print each file's together.
class ConversionReport {
public:
    virtual ~ConversionReport() = default;
    // Progress and failures, for standard output.
    virtual void message(const std::string& text) = 0;
    // The reason after a failure's message, for standard error.
    virtual void reason(const std::string& text) = 0;
};

class ConsoleReport : public ConversionReport {
public:
    void message(const std::string& text) override;
    void reason(const std::string& text) override;
};

// Says what it does and why it failed, on the console or to `report`.
// True when `outputName` holds the new file.
bool convertHeightMap(const std::string& inputName, const std::string& outputName, const ConversionSettings& settings);
bool convertHeightMap(const std::string& inputName, const std::string& outputName, const ConversionSettings& settings,
                      ConversionReport& report);

// The default output name: the input name less its extension, followed by "3Dc.dds".
std::string outputNameFor(const std::string& inputName);
// The default output name of a file in `container`: the input name less its
// extension, followed by "3Dc" and the container's extension.
std::string outputNameFor(const std::string& inputName, Container container);
