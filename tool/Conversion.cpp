#include "tool/Conversion.h"

#include <cstdio>
#include <exception>

#include "engine/Engine.h"
#include "system/CaughtFailure.h"
#include "system/StageTimer.h"

namespace {

// The engine's progress as the tool has always told it, with each stage's time.
class ToldProgress : public ConversionProgress {
public:
    ToldProgress(const ConversionSettings& settings, ConversionReport& report) : settings_(settings), report_(report) {}
    void read() override { timer_.lap("load"); }
    void writing(const std::vector<Output>& outputs) override
    {
        timer_.lap("grey and normal map");
        if (settings_.quiet) return;
        report_.message("\nGenerating 3Dc texture\n");
        for (const Output& output : outputs) report_.message("Outputting file: " + output.file + "\n");
    }
    void written() override { timer_.lap("blocks encoded, output written"); }
    // Straight to standard error, as the libraries' own handlers print them.
    void libraryMessage(const std::string& line) override { std::fputs(line.c_str(), stderr); }

private:
    const ConversionSettings& settings_;
    ConversionReport& report_;
    StageTimer timer_;
};

}  // namespace

bool convertHeightMap(const std::string& inputName, std::vector<Output>& outputs, const ConversionSettings& settings)
{
    ConsoleReport console;
    return convertHeightMap(inputName, outputs, settings, console);
}

bool convertHeightMap(const std::string& inputName, std::vector<Output>& outputs, const ConversionSettings& settings,
                      ConversionReport& report)
{
    switch (settings.encoder) {
    case Encoder::IN_PROCESS: {
        ToldProgress progress(settings, report);
        const ConversionResult converted = convertFile(inputName, outputs, settings, &progress);
        reportFailure(converted, settings.height, report);
        return bool(converted);
    }
    case Encoder::EXTERNAL_COMPRESSOR:
        // Memory that runs out where nothing else catches it fails this
        // file, with its reason, rather than ending the process.
        try {
            return convertThroughCompressor(inputName, outputs, settings,
                                            CompressorRun{settings.compressor, settings.place, settings.quiet}, report);
        } catch (const std::exception& failure) {
            reportFailure(
                ConversionResult(ConversionStep::DERIVING, FailureKind::REFUSED, inputName, reasonForCaught(failure)),
                settings.height, report);
            return false;
        }
    }
    return false;
}
