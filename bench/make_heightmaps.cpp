// Writes the bench set's height maps: smooth fractal noise, sharp-edged
// shapes, fine noise and bumps, as 8-bit grey images of any size.
//   make_heightmaps <size> <output folder> [extension, default .png]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image/Image.h"
#include "testsupport/ImageFromBytes.h"
#include "testsupport/NormalMapFixtures.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_heightmaps <size> <folder> [.png|.dds|.tga|...]\n");
        return 2;
    }
    const int size = std::atoi(argv[1]);
    const std::string folder = argv[2];
    const std::string extension = argc > 3 ? argv[3] : ".png";
    if (size < 4 || size > 16384) {
        std::fprintf(stderr, "make_heightmaps: size must be 4 to 16384\n");
        return 2;
    }
    for (fixtures::HeightKind kind : fixtures::BENCH_HEIGHT_KINDS) {
        const fixtures::HeightMap map = fixtures::makeHeightMap(kind, size, size, 20261215);
        // Grey heights as RGB, which every writer takes.
        std::vector<unsigned char> rgb(map.pixels.size() * 3);
        for (size_t i = 0; i < map.pixels.size(); ++i) std::memset(&rgb[3 * i], map.pixels[i], 3);
        Image image;
        if (!imageFromBytes(image, size, size, FORMAT_RGB8, rgb)) return 1;
        const std::string name = folder + "/" + fixtures::heightKindName(kind) + "-" + std::to_string(size) + extension;
        if (!image.saveImage(name.c_str(), RGB_ORDER, 95)) {
            std::fprintf(stderr, "make_heightmaps: cannot write %s\n", name.c_str());
            return 1;
        }
        std::printf("%s\n", name.c_str());
    }
    return 0;
}
