// The DXT5 compressor the tool runs on its channel files: rewrites an
// uncompressed DDS file in place as DXT5 with a full box-filtered mip chain.
#include <cstdio>
#include <exception>
#include <string>

#include "system/CaughtFailure.h"
#include "system/InterruptCleanup.h"
#include "system/ProcessStart.h"
#include "texconv/CompressFile.h"
#include "texconv/Options.h"

namespace {

constexpr int FAILED = 1, USAGE_ERROR = 2;

int compressorMain(int argc, char** argv)
{
    Options options;
    std::string error;
    if (!parseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "texconv.exe: %s\n%s", error.c_str(), USAGE_TEXT);
        return USAGE_ERROR;
    }
    if (options.showBanner) std::printf("Bumpweld DXT5 compressor\n");

    installInterruptCleanup();
    error = compressFileInPlace(options.fileName, options.threads);
    if (error.empty()) return 0;
    std::fprintf(stderr, "texconv.exe: %s\n", error.c_str());
    return FAILED;
}

}  // namespace

int main(int argc, char** argv)
{
    prepareProcess();
    // Memory or a thread that cannot be had says so, and ends with a status, never an abort.
    try {
        return compressorMain(argc, argv);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "texconv.exe: %s\n", reasonForCaught(failure).c_str());
        return FAILED;
    }
}
