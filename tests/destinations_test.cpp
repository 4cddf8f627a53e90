// --for: what each destination's file tells its readers, and how options
// after it, an output name or the external route change a part of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "containers/DdsView.h"
#include "tests/ToolWorkspace.h"
#include "tool/Destinations.h"
#include "tool/ToolOptions.h"

namespace {

const std::vector<std::string> DESTINATION_NAMES = {"directx", "unreal", "opengl", "unity", "godot", "blender"};

struct Parsed {
    bool ok;
    std::string error;
    ToolOptions options;
};

Parsed parse(std::vector<std::string> words)
{
    words.insert(words.begin(), "bumpweld");
    words.push_back("map.png");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    Parsed parsed;
    parsed.ok = parseToolOptions(int(argv.size()), argv.data(), parsed.options, parsed.error);
    return parsed;
}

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
