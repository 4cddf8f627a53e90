// bumpweld-preview: decodes a 3Dc file into a picture to look at.
// Every failure, usage errors too, ends with one line on standard error
// and exit status 255, as bumpweld's do.
#include <cerrno>
#include <cstdio>
#include <exception>
#include <string>

#include "image/Image.h"
#include "preview/LitShading.h"
#include "preview/PictureFile.h"
#include "preview/PreviewOptions.h"
#include "preview/ThreeDcDecoder.h"
#include "system/CaughtFailure.h"
#include "system/InterruptCleanup.h"
#include "system/ProcessStart.h"
#include "system/Status.h"

namespace {

constexpr int EXIT_OK = 0, EXIT_FAILED = 255;
constexpr int JPEG_QUALITY = 95;

int failed(const std::string& subject, const std::string& reason)
{
    std::fprintf(stderr, "%s: %s\n", subject.c_str(), reason.c_str());
    return EXIT_FAILED;
}

// Reads, decodes, optionally shades and then writes, stopping at the first failure. Failures up to
// the shading are reported under the input's name, those of writing under the output's.
int preview(const PreviewOptions& options)
{
    const char* input = options.input.c_str();
    NormalMapFile file;
    const LoadResult loaded = readNormalMapFile(input, file);
    if (!loaded) return failed(input, loaded.reason());
    // Checked ahead of decodeThreeDc, which would refuse the level too, so that the message can
    // say what the file holds. With 3 levels, --level 5 gives "the file holds no level 5 (levels 0
    // to 2)".
    if (options.level >= file.blocks.levelCount) {
        const int last = file.blocks.levelCount - 1;
        return failed(input, "the file holds no level " + std::to_string(options.level) +
                                 (last == 0 ? " (level 0 alone)" : " (levels 0 to " + std::to_string(last) + ")"));
    }
    Image normals;
    // For the channel order the command line wins over the file.
    const Status decoded = decodeThreeDc(file.blocks, normals, options.halves.value_or(file.halves), options.level);
    if (!decoded) return failed(input, decoded.message());
    // The blocks are finished with, but file.yDirection is still read below.
    file.blocks.clear();

    Image lit;
    if (options.picture == PreviewPicture::LIT) {
        // Here the file wins over the command line, the reverse of the channel order; DOWN applies
        // when neither says.
        const YDirection yDirection = file.yDirection.value_or(options.yDirection.value_or(YDirection::DOWN));
        if (!shadeFromUpperLeft(normals, yDirection, lit)) return failed(input, "out of memory");
    }
    const Image& picture = options.picture == PreviewPicture::LIT ? lit : normals;
    const Status written = writePicture(picture, options.output, options.input, JPEG_QUALITY);
    return written ? EXIT_OK : failed(options.output, written.message());
}

}  // namespace

int main(int argc, char** argv)
{
    prepareProcess();
    const char* const program = "bumpweld-preview";
    try {
        PreviewOptions options;
        std::string error;
        if (!parsePreviewOptions(argc - 1, argv + 1, options, error)) return failed(program, error);
        if (options.showHelp) {
            // Cleared so that a failed write is not explained by an error left from an earlier
            // call.
            errno = 0;
            std::fputs(previewHelpText().c_str(), stdout);
            if (std::fflush(stdout) != 0) return failed(program, "cannot write the help: " + systemReason(errno));
            return EXIT_OK;
        }
        // An interruption removes the partial picture.
        installInterruptCleanup();
        return preview(options);
    } catch (const std::exception& caught) {
        // Also reached when memory runs out in a container, such as the decoder's row buffer.
        return failed(program, reasonForCaught(caught));
    }
}
