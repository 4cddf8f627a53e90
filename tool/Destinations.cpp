#include "tool/Destinations.h"

#include <iterator>

namespace {

constexpr BlockOrder X_FIRST = BlockOrder::X_FIRST;
constexpr GreenDirection Y_DOWN = GreenDirection::DOWN, Y_UP = GreenDirection::UP;
constexpr DdsNormalFlag NO_FLAG = DdsNormalFlag::ABSENT, NORMAL_FLAG = DdsNormalFlag::PRESENT;
// Every destination pads partial blocks: readers that sample a small
// level's padding (GIMP) then see the picture's own texels.
constexpr BlockPadding PADDED = BlockPadding::REPEATED_TEXELS;

// Every reader of BC5 takes the block's first half as X (red), so every
// row is X first. Godot 3 reads only the legacy header (it refuses "BC5U"
// and DX10 files), and Blender's Cycles shows a normal map without
// DDPF_NORMAL as flat grey while EEVEE shows a DX10 file black.
// clang-format off
const Destination DESTINATIONS[] = {
    {"directx", X_FIRST, Y_DOWN, Container::DDS_DX10, NO_FLAG, PADDED,
     "Direct3D 10 and later: BC5_UNORM in a DX10 header, +Y down"},
    {"unreal", X_FIRST, Y_DOWN, Container::DDS_DX10, NO_FLAG, PADDED,
     "Unreal Engine: Direct3D's +Y down, BC5 in a DX10 header"},
    {"opengl", X_FIRST, Y_UP, Container::DDS, NO_FLAG, PADDED,
     "OpenGL: +Y up; ATI2 tagged A2XY, which GL loaders and\nFFmpeg read as X first"},
    {"unity", X_FIRST, Y_UP, Container::DDS_DX10, NO_FLAG, PADDED,
     "Unity: +Y up; BC5 in a DX10 header, imported as it is"},
    {"godot", X_FIRST, Y_UP, Container::DDS, NO_FLAG, PADDED,
     "Godot: +Y up; ATI2, the header Godot 3 reads"},
    {"blender", X_FIRST, Y_UP, Container::DDS, NORMAL_FLAG, PADDED,
     "Blender: +Y up; ATI2 marked DDPF_NORMAL, without which\nCycles shows it flat"},
};
// clang-format on

std::string containerWord(Container container) { return containerRow(container).name; }

}  // namespace

const Destination* findDestination(const std::string& name)
{
    for (const Destination& destination : DESTINATIONS)
        if (name == destination.name) return &destination;
    return nullptr;
}

std::vector<Destination> everyDestination()
{
    return std::vector<Destination>(std::begin(DESTINATIONS), std::end(DESTINATIONS));
}

std::string destinationNames()
{
    std::string names;
    for (const Destination& destination : DESTINATIONS)
        names += (names.empty() ? "" : ", ") + std::string(destination.name);
    return names;
}

std::string destinationHelp()
{
    std::string text;
    for (const Destination& destination : DESTINATIONS) {
        std::string sets = std::string(destination.order == X_FIRST ? "--x-first " : "") +
                           (destination.green == Y_UP ? "--flip-y " : "") + "--container " +
                           containerWord(destination.container);
        if (orderTagSaying(destination.container, destination.order) == DdsOrderTag::A2XY) sets += " --order-tag";
        if (destination.normalFlag == NORMAL_FLAG) sets += " --normal-flag";
        if (destination.padding == PADDED) sets += " --pad-blocks";
        text += std::string("  ") + destination.name + ": " + sets + "\n";
        std::string why = destination.why;
        for (size_t at = 0; (at = why.find('\n', at)) != std::string::npos; ++at) why.replace(at, 1, "\n    ");
        text += "    " + why + "\n";
    }
    return text;
}
