// --for: what each destination's file tells its readers, and how options
// after it, an output name or the external route change a part of it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "containers/DdsView.h"
#include "containers/Ktx2View.h"
#include "image/BlockDecoding.h"
#include "tests/ParsedOptions.h"
#include "tests/ToolWorkspace.h"
#include "testsupport/ImageFromBytes.h"
#include "tool/Destinations.h"
#include "tool/ToolOptions.h"

namespace {

const std::vector<std::string> DESTINATION_NAMES = {"directx", "unreal", "opengl", "unity", "godot", "blender"};

// Every destination's file says it is X first in a way our reader (and
// the readers it follows) understands, whichever container it picked, so
// no reader that honours the header swaps X and Y.
TEST(Destinations, EveryFileSaysItIsXFirst)
{
    OptionsWorkspace space;
    writeHeightMap(space.work + "/map.png", 13, 9);
    for (const std::string& name : DESTINATION_NAMES) {
        SCOPED_TRACE(name);
        ASSERT_NE(findDestination(name), nullptr);
        const RunResult run = space.run("--quiet --for " + name + " -o out.dds map.png");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string file = space.output("out.dds");
        const DdsView view = parseDds(reinterpret_cast<const uint8_t*>(file.data()), file.size());
        ASSERT_TRUE(view.readable());
        EXPECT_EQ(view.blockOrder, BlockOrder::X_FIRST);
        EXPECT_EQ(view.levelCount, 4);
    }
}

// Heights that change along the rows alone, and unevenly: every normal's Y
// is flat and its X is not, so the blocks themselves show which half is X.
void writeSlopeAlongRows(const std::string& path, int w, int h)
{
    std::vector<unsigned char> rgb(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) rgb[(size_t(y) * w + x) * 3 + c] = (unsigned char)(x * x * 3 % 200);
    Image image;
    ASSERT_TRUE(imageFromBytes(image, w, h, FORMAT_RGB8, rgb));
    ASSERT_TRUE(image.saveImage(path.c_str(), RGB_ORDER, 75));
}

// Which half of a level's blocks holds X: the one that varies, beside a flat one.
std::optional<BlockOrder> orderOfTheBlocks(const std::string& file, size_t offset, size_t size, int w, int h)
{
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    if (offset > file.size() || size > file.size() - offset) return std::nullopt;
    if (!decodeBlockLevel(BlockKind::BC5_UNSIGNED, reinterpret_cast<const uint8_t*>(file.data()) + offset, size, w, h,
                          rgba.data(), rgba.size()))
        return std::nullopt;
    bool firstVaries = false, secondVaries = false;
    for (size_t texel = 4; texel < rgba.size(); texel += 4) {
        firstVaries = firstVaries || rgba[texel] != rgba[0];
        secondVaries = secondVaries || rgba[texel + 1] != rgba[1];
    }
    if (firstVaries == secondVaries) return std::nullopt;
    return firstVaries ? BlockOrder::X_FIRST : BlockOrder::Y_FIRST;
}

// Whichever container a destination's file ends in, its header says the
// order its blocks are in, as our readers take it: a legacy DDS header by
// the "A2XY" tag or its absence, a DX10 header and KTX2 (BC5) always X first.
TEST(Destinations, EveryContainerSaysTheOrderTheBlocksAreIn)
{
    OptionsWorkspace space;
    constexpr int W = 16, H = 8;
    writeSlopeAlongRows(space.work + "/map.png", W, H);
    // Without --for the blocks are Y first, as a plain "ATI2" header says.
    ASSERT_EQ(space.run("--quiet -o plain.dds map.png").exitCode, 0);
    const std::string plain = space.output("plain.dds");
    const DdsView plainView = parseDds(reinterpret_cast<const uint8_t*>(plain.data()), plain.size());
    ASSERT_TRUE(plainView.readable());
    EXPECT_EQ(plainView.blockOrder, BlockOrder::Y_FIRST);
    EXPECT_EQ(orderOfTheBlocks(plain, plainView.levels[0].offset, plainView.levels[0].size, W, H), BlockOrder::Y_FIRST);

    for (const Destination& destination : everyDestination()) {
        for (const Container container : everyContainer()) {
            const ContainerRow& row = containerRow(container);
            SCOPED_TRACE(std::string(destination.name) + " in " + row.name);
            const std::string name = std::string("out") + row.extension;
            const RunResult run = space.run(std::string("--quiet --for ") + destination.name + " --container " +
                                            row.name + " -o " + name + " map.png");
            ASSERT_EQ(run.exitCode, 0) << run.err;
            const std::string file = space.output(name);
            const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
            std::optional<BlockOrder> said;
            size_t offset = 0, size = 0;
            if (container == Container::KTX2) {
                const Ktx2View view = parseKtx2(bytes, file.size());
                ASSERT_TRUE(view.readable()) << view.status.reason();
                ASSERT_EQ(view.vkFormat, VK_FORMAT_BC5_UNORM_BLOCK);
                said = BlockOrder::X_FIRST;  // BC5's red comes first
                offset = view.levels[0].offset, size = view.levels[0].size;
            } else {
                const DdsView view = parseDds(bytes, file.size());
                ASSERT_TRUE(view.readable()) << view.status.reason();
                said = view.blockOrder;
                offset = view.levels[0].offset, size = view.levels[0].size;
            }
            const std::optional<BlockOrder> held = orderOfTheBlocks(file, offset, size, W, H);
            ASSERT_TRUE(held.has_value()) << "no half of the blocks is flat";
            EXPECT_EQ(said, held);
            EXPECT_EQ(held, blockOrderIn(container, destination.order));
        }
    }
}

// Options after --for change the part they name; a mark that no longer
// fits the container or the order is left out, while the same mark asked
// for on its own is refused.
TEST(Destinations, LaterOptionsChangeAPartOfIt)
{
    const struct {
        std::vector<std::string> words;
        BlockOrder order;
        GreenDirection green;
        Container container;
        DdsOrderTag tag;
        DdsNormalFlag flag;
        BlockPadding padding;
    } cases[] = {
        {{"--for", "godot"},
         BlockOrder::X_FIRST,
         GreenDirection::UP,
         Container::DDS,
         DdsOrderTag::A2XY,
         DdsNormalFlag::ABSENT,
         BlockPadding::REPEATED_TEXELS},
        {{"--for", "godot", "--container", "dx10"},
         BlockOrder::X_FIRST,
         GreenDirection::UP,
         Container::DDS_DX10,
         DdsOrderTag::NONE,
         DdsNormalFlag::ABSENT,
         BlockPadding::REPEATED_TEXELS},
        // The header says the destination's order in the container it ends in.
        {{"--for", "directx", "--container", "dds"},
         BlockOrder::X_FIRST,
         GreenDirection::DOWN,
         Container::DDS,
         DdsOrderTag::A2XY,
         DdsNormalFlag::ABSENT,
         BlockPadding::REPEATED_TEXELS},
        {{"--for", "directx", "--no-order-tag", "--container", "dds"},
         BlockOrder::X_FIRST,
         GreenDirection::DOWN,
         Container::DDS,
         DdsOrderTag::NONE,
         DdsNormalFlag::ABSENT,
         BlockPadding::REPEATED_TEXELS},
        {{"--for", "godot", "--no-x-first"},
         BlockOrder::Y_FIRST,
         GreenDirection::UP,
         Container::DDS,
         DdsOrderTag::NONE,
         DdsNormalFlag::ABSENT,
         BlockPadding::REPEATED_TEXELS},
        {{"--for", "opengl", "--no-flip-y", "--no-pad-blocks"},
         BlockOrder::X_FIRST,
         GreenDirection::DOWN,
         Container::DDS,
         DdsOrderTag::A2XY,
         DdsNormalFlag::ABSENT,
         BlockPadding::AS_ENCODED},
        {{"--for", "blender", "--no-normal-flag", "--no-order-tag"},
         BlockOrder::X_FIRST,
         GreenDirection::UP,
         Container::DDS,
         DdsOrderTag::NONE,
         DdsNormalFlag::ABSENT,
         BlockPadding::REPEATED_TEXELS},
        {{"--for", "blender", "--external-compressor"},
         BlockOrder::X_FIRST,
         GreenDirection::UP,
         Container::DDS,
         DdsOrderTag::A2XY,
         DdsNormalFlag::PRESENT,
         BlockPadding::AS_ENCODED},
        // A later --for replaces all of an earlier one, --container included.
        {{"--container", "dds", "--for", "directx"},
         BlockOrder::X_FIRST,
         GreenDirection::DOWN,
         Container::DDS_DX10,
         DdsOrderTag::NONE,
         DdsNormalFlag::ABSENT,
         BlockPadding::REPEATED_TEXELS},
        {{"--for", "directx", "--for", "godot"},
         BlockOrder::X_FIRST,
         GreenDirection::UP,
         Container::DDS,
         DdsOrderTag::A2XY,
         DdsNormalFlag::ABSENT,
         BlockPadding::REPEATED_TEXELS},
        // Options before --for are its to set.
        {{"--flip-y", "--normal-flag", "--for", "unreal"},
         BlockOrder::X_FIRST,
         GreenDirection::DOWN,
         Container::DDS_DX10,
         DdsOrderTag::NONE,
         DdsNormalFlag::ABSENT,
         BlockPadding::REPEATED_TEXELS},
    };
    for (const auto& c : cases) {
        std::string trace;
        for (const std::string& word : c.words) trace += word + " ";
        SCOPED_TRACE(trace);
        const Parsed parsed = parse(c.words);
        ASSERT_TRUE(parsed.ok) << parsed.error;
        const ConversionSettings& s = parsed.options.conversion;
        EXPECT_EQ(s.order, c.order);
        EXPECT_EQ(s.normals.green, c.green);
        EXPECT_EQ(s.container, c.container);
        EXPECT_EQ(s.orderTag, c.tag);
        EXPECT_EQ(s.normalFlag, c.flag);
        EXPECT_EQ(s.padding, c.padding);
    }

    const struct {
        std::vector<std::string> words;
        const char* error;
    } refusals[] = {
        {{"--for", "godot", "--order-tag", "--container", "dx10"}, "--order-tag goes in the header of the dds"},
        {{"--for", "directx", "--pad-blocks", "--external-compressor"}, "--pad-blocks works in this process only"},
        {{"--for", "Godot"}, "--for needs one of directx, unreal, opengl, unity, godot, blender"},
        {{"--for="}, "--for needs one of"},
        {{"--no-flip-y=1"}, "--no-flip-y takes no value"},
        {{"--no-jobs"}, "unknown option \"--no-jobs\""},
    };
    for (const auto& r : refusals) {
        const Parsed parsed = parse(r.words);
        EXPECT_FALSE(parsed.ok) << r.error;
        EXPECT_NE(parsed.error.find(r.error), std::string::npos) << parsed.error;
    }
}

// --help, the README and the manual name every destination.
TEST(Destinations, EveryDestinationIsDocumented)
{
    const std::string help = helpText();
    for (const std::string& name : DESTINATION_NAMES) {
        EXPECT_NE(help.find("  " + name + ": "), std::string::npos) << name;
        EXPECT_NE(readSourceFile("README.md").find("| `" + name + "` |"), std::string::npos) << name;
        EXPECT_NE(readSourceFile("man/bumpweld.1").find(".B " + name + "\n"), std::string::npos) << name;
    }
}

}  // namespace
