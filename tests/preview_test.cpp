#include <gtest/gtest.h>

#include <vector>

#include "image/Image.h"
#include "preview/ThreeDcDecoder.h"
#include "testsupport/ImageFromBytes.h"

namespace {

TEST(ThreeDcPreview, XFromTheSecondHalfYFromTheFirstZRebuilt)
{
    // 5x3: two blocks across, one down; the second block is cut to one column.
    std::vector<unsigned char> blocks(32, 0);
    const unsigned char flatY[8] = {127, 127, 0, 0, 0, 0, 0, 0};  // every texel 127
    const unsigned char steepX[8] = {255, 0, 0, 0, 0, 0, 0, 0};   // every texel 255
    const unsigned char rampX[8] = {200, 100, 2, 0, 0, 0, 0, 0};  // texel 0: (6*200+100)/7, rest 200
    std::copy(flatY, flatY + 8, blocks.begin());
    std::copy(steepX, steepX + 8, blocks.begin() + 8);
    std::copy(flatY, flatY + 8, blocks.begin() + 16);
    std::copy(rampX, rampX + 8, blocks.begin() + 24);
    Image threeDc;
    imageFromBytes(threeDc, 5, 3, FORMAT_ATI2, blocks);

    Image normals;
    ASSERT_TRUE(decodeThreeDc(threeDc, normals));
    EXPECT_EQ(normals.format, FORMAT_RGB8);
    EXPECT_EQ(normals.width, 5);
    EXPECT_EQ(normals.height, 3);
    const unsigned char* p = normals.pixels;
    EXPECT_EQ(std::vector<unsigned char>(p, p + 3), std::vector<unsigned char>({255, 127, 128}));  // x = 1: z = 0
    EXPECT_EQ(std::vector<unsigned char>(p + 12, p + 15), std::vector<unsigned char>({186, 127, 241}));
    EXPECT_EQ(std::vector<unsigned char>(p + 27, p + 30), std::vector<unsigned char>({200, 127, 232}));

    Image notThreeDc;
    imageFromBytes(notThreeDc, 4, 4, FORMAT_DXT5, std::vector<unsigned char>(16, 0));
    EXPECT_FALSE(decodeThreeDc(notThreeDc, normals));
}

}  // namespace
