// The DXT5 compressor the tool runs on its channel files: reads an
// uncompressed DDS, builds the box-filtered mip chain, encodes every level as
// DXT5 and replaces the file, through a temporary file beside it, so a
// failure never leaves it half-written.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Dxt5File.h"
#include "Image.h"
#include "Options.h"
#include "PartialFile.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

int fail(const std::string& message)
{
    std::fprintf(stderr, "texconv.exe: %s\n", message.c_str());
    return 1;
}

bool replaceFile(const std::string& from, const std::string& to)
{
#ifdef _WIN32
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    std::string error;
    if (!parseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "texconv.exe: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    if (options.showBanner) std::printf("Bumpweld DXT5 compressor\n");

    const char* name = options.fileName.c_str();
    Image image;
    // Pixels stay in the file's B, G, R(, A) order: nothing to reorder.
    if (!image.loadImage(name, false, 0)) return fail("cannot read \"" + options.fileName + "\"");
    if (image.format != FORMAT_RGBA8 && image.format != FORMAT_RGB8)
        return fail("\"" + options.fileName + "\" is not an uncompressed 24- or 32-bit image");
    if (image.format == FORMAT_RGB8) {
        // Widen to four bytes with opaque alpha so there is one encoding path.
        const int count = image.getPixelCount(0, 1);
        auto* widened = static_cast<unsigned char*>(std::malloc(size_t(count) * 4));
        if (!widened) return fail("out of memory");
        for (int i = 0; i < count; ++i) {
            widened[i * 4 + 0] = image.pixels[i * 3 + 0];
            widened[i * 4 + 1] = image.pixels[i * 3 + 1];
            widened[i * 4 + 2] = image.pixels[i * 3 + 2];
            widened[i * 4 + 3] = 255;
        }
        image.adoptPixels(widened, image.width, image.height, FORMAT_RGBA8, true, false);
    }
    const std::string partial = options.fileName + ".partial";
    if (!writeDxt5File(image, partial.c_str(), options.threads))
        return fail("cannot write \"" + partial + "\"");
    if (!replaceFile(partial, options.fileName)) {
        removePartialFile(partial.c_str());
        return fail("cannot replace \"" + options.fileName + "\"");
    }
    return 0;
}
