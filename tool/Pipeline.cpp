// The tool's two command lines. The original one, "bumpweld <file>", works
// in the current folder exactly as it always has; further arguments are
// ignored. When the first argument begins with "-", the rest is options and
// any number of inputs, each converted in this process.
#include "tool/Pipeline.h"

#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/OutputFile.h"
#include "system/CaughtFailure.h"
#include "system/InterruptCleanup.h"
#include "system/StageTimer.h"
#include "tool/Batch.h"
#include "tool/Conversion.h"
#include "tool/StandardOutput.h"
#include "tool/ToolOptions.h"
#include "tool/external/Platform.h"

namespace fs = std::filesystem;

namespace {

const char* const COMPRESSOR_NAME = "texconv.exe";

int failure() { return -1; }

int usageError(const std::string& error)
{
    std::fprintf(stderr, "bumpweld: %s\nTry \"bumpweld --help\".\n", error.c_str());
    return failure();
}

void printVersion()
{
    std::printf("bumpweld %s\n", BUMPWELD_VERSION);
    const std::string compressor = findProgram(COMPRESSOR_NAME);
    if (compressor.empty()) std::printf("compressor: %s, not found beside bumpweld or on PATH\n", COMPRESSOR_NAME);
    else std::printf("compressor: %s\n", compressor.c_str());
}

// The last part of a path: what --output-dir keeps of the default output name.
std::string fileNameOf(const std::string& path)
{
#ifdef _WIN32
    const size_t cut = path.find_last_of("\\/:");
#else
    const size_t cut = path.rfind('/');
#endif
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// With the output's bytes on standard output, every message goes to
// standard error.
class MessagesOnStandardError : public ConversionReport {
public:
    void message(const std::string& text) override { std::fputs(text.c_str(), stderr); }
    void reason(const std::string& text) override { std::fputs(text.c_str(), stderr); }
};

// Where each input's outputs go: -o names the normal map, --output-dir
// takes the default names' last parts.
std::vector<BatchFile> plannedFiles(const ToolOptions& options)
{
    std::vector<BatchFile> files;
    for (const std::string& input : options.inputs) {
        std::vector<Output> outputs = outputsBeside(input, options.conversion);
        for (Output& output : outputs) {
            if (!options.outputFile.empty() && output.role == OutputRole::NORMAL_MAP) output.file = options.outputFile;
            if (!options.outputFolder.empty())
                output.file = (fs::path(options.outputFolder) / fileNameOf(output.file)).string();
        }
        files.push_back({input, std::move(outputs)});
    }
    return files;
}

// A path as one spelling, links resolved as far as the path exists, so two
// names of one file compare equal before it is written. Windows names are
// compared without case.
std::string comparable(const std::string& path)
{
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
    if (error) resolved = fs::path(path).lexically_normal();
    std::string key = resolved.string();
#ifdef _WIN32
    for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
#endif
    return key;
}

// Two files that would write one output, or an output that is another
// file's input: the outcome would depend on which runs first.
std::string clashIn(const std::vector<BatchFile>& files)
{
    std::unordered_map<std::string, size_t> inputs, outputs;
    for (size_t i = 0; i < files.size(); ++i) inputs.emplace(comparable(files[i].input), i);
    for (size_t i = 0; i < files.size(); ++i) {
        for (const Output& planned : files[i].outputs) {
            const std::string output = comparable(planned.file);
            const auto [earlier, isNew] = outputs.emplace(output, i);
            if (!isNew)
                return "\"" + files[earlier->second].input + "\" and \"" + files[i].input +
                       "\" would both be written to \"" + planned.file + "\"";
            const auto reader = inputs.find(output);
            if (reader != inputs.end() && reader->second != i)
                return "\"" + files[reader->second].input + "\" is read as an input and written as the output of \"" +
                       files[i].input + "\"";
        }
    }
    return std::string();
}

int runWithOptions(int argc, char** argv)
{
    ToolOptions options;
    std::string error;
    if (!parseToolOptions(argc, argv, options, error)) return usageError(error);
    if (options.showHelp) {
        std::printf("%s", helpText().c_str());
        return 0;
    }
    if (options.showVersion) {
        printVersion();
        return 0;
    }

    // Through the environment, so the processes it starts time their stages too.
    if (options.timings) StageTimer::enable();
    const bool toStandardOutput = options.outputFile == STANDARD_OUTPUT_NAME;
    if (toStandardOutput && !claimStandardOutput())
        return usageError("-o - writes the output's bytes to standard output, which is a terminal here");
    std::vector<BatchFile> files = plannedFiles(options);
    if (const std::string clash = clashIn(files); !clash.empty()) return usageError(clash);
    if (!options.outputFolder.empty()) {
        std::error_code made;
        fs::create_directories(options.outputFolder, made);
        if (made || !fs::is_directory(options.outputFolder)) {
            std::printf("Couldn't make the folder \"%s\"\n", options.outputFolder.c_str());
            return failure();
        }
    }

    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const int jobs = std::min<int>(options.jobs > 0 ? options.jobs : cores, int(files.size()));
    if (files.size() > 1) {
        // The encoding threads are shared out among the jobs running at once.
        if (options.conversion.threads == 0) options.conversion.threads = std::max(1, cores / jobs);
        return convertBatch(files, jobs, options) ? 0 : failure();
    }

    if (toStandardOutput) {
        MessagesOnStandardError report;
        return convertHeightMap(files[0].input, files[0].outputs, options.conversion, report) ? 0 : failure();
    }
    return convertHeightMap(files[0].input, files[0].outputs, options.conversion) ? 0 : failure();
}

}  // namespace

namespace {

int runEitherForm(int argc, char** argv)
{
    if (argc < 2) {
        std::printf("Usage:\nBumpweld <file>\n\n<file> can be of either DDS, TGA, PNG, JPG, PCX or BMP format.\n");
        return failure();
    }
    if (argv[1][0] == '-') return runWithOptions(argc, argv);
    const std::string input = argv[1];
    const ConversionSettings original;
    std::vector<Output> outputs = outputsBeside(input, original);
    return convertHeightMap(input, outputs, original) ? 0 : failure();
}

}  // namespace

int runBumpweld(int argc, char** argv)
{
    // Each conversion says why it failed; this catches what is left (memory
    // for the options or the batch itself), so no run ends in an abort.
    // Files being made, and the compressor while it runs, go with an interruption.
    installInterruptCleanup(endRunningChild);
    try {
        return runEitherForm(argc, argv);
    } catch (const std::exception& caught) {
        std::fflush(stdout);
        std::fprintf(stderr, "bumpweld: %s\n", reasonForCaught(caught).c_str());
        return failure();
    }
}
