/*
 * Gets a picture's heights into an Image and turns that same Image into normals in place. The two
 * encoded readers pass normalsAhead to the loader, so the same object must go on to deriveNormals,
 * which finishes it. The pixel reader takes none and copies the caller's rows itself. checkOutputs
 * looks at no pixels, only at roles and file names. A failure at any step comes back as a
 * ConversionResult that names the input.
 */
#include "engine/HeightsToNormals.h"

#include <cstring>

#include "engine/OutputFile.h"
#include "image/SampleDepth.h"
#include "image/formats/HeightChannels.h"
#include "image/formats/ImageBytes.h"
#include "image/formats/PixelSink.h"
#include "normals/NormalMap.h"
#include "system/FileSystem.h"
#include "system/HugePages.h"

namespace {

// Shared by the file and bytes readers, so the same picture is decoded alike either way. Channel
// order, mips and the grey target are fixed here; the settings choose only the height channel, the
// sample values and the raw layout.
DecodeOptions heightReading(const EngineSettings& settings, const PixelLimit& limit)
{
    DecodeOptions reading{RGB_ORDER, MIPS_NONE, GREY_HEIGHTS, limit};
    reading.height = settings.height;
    reading.samples = settings.samples;
    reading.raw = settings.raw;
    return reading;
}

// A value outside the enum ends as FORMAT_NONE.
PixelFormat formatOf(HeightLayout layout)
{
    switch (layout) {
    case HeightLayout::GREY8: return FORMAT_I8;
    case HeightLayout::GREY16: return FORMAT_I16;
    case HeightLayout::GREY_FLOAT32: return FORMAT_I32F;
    case HeightLayout::RGB8: return FORMAT_RGB8;
    case HeightLayout::RGBA8: return FORMAT_RGBA8;
    }
    return FORMAT_NONE;
}

}  // namespace

ConversionResult readHeights(const std::string& fileName, const EngineSettings& settings, const PixelLimit& limit,
                             Image& heights, NormalMapInRows& normalsAhead)
{
    const LoadResult loaded = loadImageFile(heights, fileName.c_str(), heightReading(settings, limit), &normalsAhead);
    return ConversionResult::ofLoad(fileName, loaded);
}

ConversionResult readHeights(const HeightMapBytes& bytes, const EngineSettings& settings, const PixelLimit& limit,
                             Image& heights, NormalMapInRows& normalsAhead)
{
    const LoadResult loaded = loadImageBytes(heights, bytes.name.c_str(), bytes.data, bytes.size,
                                             heightReading(settings, limit), &normalsAhead);
    return ConversionResult::ofLoad(bytes.name, loaded);
}

ConversionResult readHeights(const HeightMapPixels& pixels, const EngineSettings& settings, const PixelLimit& limit,
                             Image& heights)
{
    heights.clear();
    const PixelFormat format = formatOf(pixels.layout);
    // Runs before the sides are checked, so a negative width counts as 0 here; cast straight to
    // size_t it would become a huge number. Five RGB8 pixels need 5 * 3 = 15 bytes.
    const size_t packedRow = size_t(pixels.width > 0 ? pixels.width : 0) * size_t(getBytesPerPixel(format));
    // Rows may be padded but not short: with 15 bytes of pixels, a rowBytes of 16 passes and 14 is
    // refused, as the copy below would read past each row.
    if (!pixels.pixels || pixels.width < 1 || pixels.height < 1 || pixels.rowBytes < packedRow)
        return ConversionResult(ConversionStep::READING, FailureKind::REFUSED, pixels.name,
                                "the pixels' sides or row length are wrong");
    // The limit is asked before anything is allocated, so an oversized picture costs no memory.
    if (const LoadResult admitted = admitPixels(pixels.width, pixels.height, limit); !admitted)
        return ConversionResult::ofLoad(pixels.name, admitted);
    heights.width = pixels.width;
    heights.height = pixels.height;
    heights.format = format;
    // The sides and format must be set by now, as the call itself passes only the level choice.
    if (!heights.allocatePixels(LEVEL_ZERO_ONLY))
        return ConversionResult::ofLoad(pixels.name, LoadResult::outOfMemory());
    heights.levelCount = 1;
    const auto* source = static_cast<const uint8_t*>(pixels.pixels);
    // Copying row by row drops the padding: with 15-byte rows lying 16 apart, row 2 is read from
    // byte 32 and lands at byte 30. The products are taken in size_t, so a large picture does not
    // overflow int.
    for (int y = 0; y < pixels.height; ++y)
        std::memcpy(heights.pixels + size_t(y) * packedRow, source + size_t(y) * pixels.rowBytes, packedRow);
    // Colour heights from one channel are taken here; luma is the derivation's own grey.
    if (settings.height != HeightSource::LUMA && (format == FORMAT_RGB8 || format == FORMAT_RGBA8)) {
        // A failed conversion leaves no half-made picture behind for the caller to take as
        // heights.
        const LoadResult taken = toHeightChannel(heights, settings.height, RGB_ORDER);
        if (!taken) heights.clear();
        return ConversionResult::ofLoad(pixels.name, taken);
    }
    return ConversionResult();
}

ConversionResult checkOutputs(const std::string& inputName, InputKind input, const std::vector<Output>& outputs)
{
    const auto refused = [&](const std::string& why) {
        return ConversionResult(ConversionStep::NAMING, FailureKind::REFUSED, inputName, why);
    };
    if (outputs.empty()) return refused("no output is asked for");
    for (size_t i = 0; i < outputs.size(); ++i) {
        // Looking only at earlier outputs compares each pair once, and never an output with
        // itself.
        for (size_t j = 0; j < i; ++j)
            if (outputs[j].role == outputs[i].role)
                return refused(std::string("the ") + outputRoleRow(outputs[i].role).name + " is asked for twice");
        const Output& output = outputs[i];
        // Only an input file and a named output file can be the same file. An empty name means
        // memory, and "-" is standard output, so neither is looked up on disk.
        if (input != InputKind::FILE || output.file.empty() || output.file == STANDARD_OUTPUT_NAME) continue;
        if (sameFile(inputName.c_str(), output.file.c_str()))
            return refused("it is the output file \"" + output.file + "\"");
    }
    return ConversionResult();
}

ConversionResult deriveNormals(const std::string& inputName, Image& heights, NormalMapInRows& normalsAhead,
                               const EngineSettings& settings, MeanNormalChain* lowerLevels)
{
    const auto failed = [&](const Status& status) {
        return ConversionResult::ofStatus(ConversionStep::DERIVING, inputName, status);
    };
    const bool grey = holdsHeights(heights.format);
    if (!grey && !toGrayScaleTakes(heights.format))
        return failed(Status::refused("pixels of this kind cannot become a height map"));
    // Grey stays as it is: 16-bit heights keep every bit in the normals.
    if (!grey && !heights.toGrayScale(RGB_ORDER, SHRINK_BUFFER)) return failed(Status::outOfMemory());
    // Comes after the grey conversion, as the depth is told from the format the pixels have now.
    // Of the height formats, only floats can hold NaN or infinity.
    if (!heightsAreFinite(heights.pixels, heightDepthOf(heights.format), size_t(heights.getPixelCount(0, 1))))
        return failed(Status::refused("has heights that are not finite numbers"));
    if (!slopeSettingsUsable(settings.normals))
        return failed(Status::refused("the strength, texel size or height range is not a usable number"));
    // A null lowerLevels means the caller does not want the lower levels started from the heights.
    if (lowerLevels && !lowerLevels->start(heights, settings.normals)) return failed(Status::outOfMemory());
    // finish tells only whether it worked, so the checks below find out the reason to report.
    if (normalsAhead.finish(heights)) return ConversionResult();
    // The slope settings are usable, so only the size or memory is left.
    if (heights.getMipMappedSize(0, ALL_LEVELS, FORMAT_RGB8) <= 0)
        return failed(Status::refused("the picture is too large for a normal map"));
    return failed(Status::outOfMemory());
}
