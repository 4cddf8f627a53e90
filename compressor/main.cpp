// The DXT5 compressor the tool runs on its channel files: rewrites an
// uncompressed DDS file in place as DXT5 with a full box-filtered mip chain.
#include <cstdio>
#include <string>

#include "compressor/CompressFile.h"
#include "compressor/Options.h"
#include "system/InterruptCleanup.h"

int main(int argc, char** argv)
{
    Options options;
    std::string error;
    if (!parseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "texconv.exe: %s\n%s", error.c_str(), USAGE_TEXT);
        return 2;
    }
    if (options.showBanner) std::printf("Bumpweld DXT5 compressor\n");

    installInterruptCleanup();
    error = compressFileInPlace(options.fileName, options.threads);
    if (error.empty()) return 0;
    std::fprintf(stderr, "texconv.exe: %s\n", error.c_str());
    return 1;
}
