// Writes the level-0 normal map the tool derives from a height map, as the
// RGB bytes of a PNG file (X, Y, Z): the same surface for another program's
// mip chain to start from.
//   write_normal_map <height map> <output.png> [strength, default 1]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/mipquality/HeightMapFile.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: write_normal_map <height map> <output.png> [strength]\n");
        return 2;
    }
    NormalMapSettings settings;
    if (argc > 3) settings.strength = std::atof(argv[3]);
    Image image;
    std::string error;
    if (!loadHeights(argv[1], image, error)) {
        std::fprintf(stderr, "write_normal_map: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (!image.toNormalMap(RGB_ORDER, DROP_HEIGHT, settings) || !image.saveImage(argv[2], RGB_ORDER)) {
        std::fprintf(stderr, "write_normal_map: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
