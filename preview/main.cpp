// bumpweld-preview: decodes a 3Dc DDS into a normal-map image to look at.
#include <cstdio>
#include <string>

#include "image/Image.h"
#include "preview/ThreeDcDecoder.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bumpweld-preview <input3Dc.dds> <output.png|.tga|.bmp|...>\n");
        return 2;
    }
    Image blocks;
    if (!blocks.loadImage(argv[1], RGB_ORDER, MIPS_NONE) || blocks.format != FORMAT_ATI2) {
        std::fprintf(stderr, "bumpweld-preview: \"%s\" is not a readable 3Dc DDS file\n", argv[1]);
        return 1;
    }
    Image normals;
    if (!decodeThreeDc(blocks, normals)) {
        std::fprintf(stderr, "bumpweld-preview: out of memory\n");
        return 1;
    }
    if (!normals.saveImage(argv[2], RGB_ORDER, 95)) {
        std::fprintf(stderr, "bumpweld-preview: cannot write \"%s\"\n", argv[2]);
        return 1;
    }
    return 0;
}
