// Each choice of the image API is its own type: one given in another's place
// is a compile error, and the bool and int members kept for older callers
// mean what they always meant.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "image/Image.h"
#include "tests/TempDir.h"
#include "testsupport/ImageFromBytes.h"

namespace {

// Callables whose call is well-formed exactly when the API takes the
// arguments, so that std::is_invocable tells what compiles.
struct LoadFile {
    // The API call sits in the return type, so arguments it does not accept make the operator drop
    // out of overload resolution, and std::is_invocable answers false where a call in a function
    // body would stop the build. The operator has no definition because it is only named in
    // unevaluated checks: no image is made and no map.png is opened.
    template <typename... Args>
    auto operator()(Args... args) const -> decltype(loadImageFile(std::declval<Image&>(), "map.png", args...));
};
struct LoadImage {
    template <typename... Args>
    auto operator()(Args... args) -> decltype(std::declval<Image&>().loadImage("map.png", args...));
};
// Called on a const Image, so the checks on this type also require that saving is open to an image
// that may not be changed.
struct SaveImage {
    template <typename... Args>
    auto operator()(Args... args) -> decltype(std::declval<const Image&>().saveImage("map.png", args...));
};
struct LoadDDS {
    template <typename... Args>
    auto operator()(Args... args) -> decltype(std::declval<Image&>().loadDDS("map.dds", args...));
};
struct ToGrayScale {
    template <typename... Args>
    auto operator()(Args... args) -> decltype(std::declval<Image&>().toGrayScale(args...));
};
struct ToNormalMap {
    template <typename... Args>
    auto operator()(Args... args) -> decltype(std::declval<Image&>().toNormalMap(args...));
};
struct Resize {
    template <typename... Args>
    auto operator()(Args... args) -> decltype(std::declval<Image&>().resize(1, 1, args...));
};
// The null pointer, the 1 x 1 size and the format are fixed, leaving only the trailing choices to
// vary. Nothing runs, so the null pointer is never used.
struct AdoptPixels {
    template <typename... Args>
    auto operator()(Args... args) -> decltype(std::declval<Image&>().adoptPixels(nullptr, 1, 1, FORMAT_I8, args...));
};
struct AllocatePixels {
    template <typename... Args>
    auto operator()(Args... args) -> decltype(std::declval<Image&>().allocatePixels(args...));
};

// The typed calls compile...
static_assert(std::is_invocable_v<LoadFile, ChannelOrder, MipMode, GreyReading>);
// One DecodeOptions is accepted where the three separate choices could stand.
static_assert(std::is_invocable_v<LoadFile, DecodeOptions>);
static_assert(std::is_invocable_v<LoadImage, ChannelOrder, MipMode>);
static_assert(std::is_invocable_v<ToNormalMap, ChannelOrder, HeightChannel, NormalMapSettings>);
static_assert(std::is_invocable_v<AdoptPixels, Ownership, Levels>);

// ...and a value in another's place does not.
static_assert(!std::is_invocable_v<LoadFile, ChannelOrder, GreyReading>, "grey reading for the mip mode");
static_assert(!std::is_invocable_v<LoadFile, bool, MipMode, GreyReading>, "a bool for the channel order");
static_assert(!std::is_invocable_v<LoadFile, ChannelOrder, int>, "an int for the mip mode");
static_assert(!std::is_invocable_v<LoadImage, MipMode>, "mip mode for the channel order");
static_assert(!std::is_invocable_v<LoadImage, ChannelOrder, Levels>, "levels for the mip mode");
// Bool with int compiles, and so does ChannelOrder with MipMode, but a call must keep to one
// style: this pair fits neither.
static_assert(!std::is_invocable_v<LoadImage, bool, MipMode>, "bool and typed mixed");
static_assert(!std::is_invocable_v<LoadDDS, ChannelOrder, MipMode>, "mip mode for the levels");
static_assert(!std::is_invocable_v<ToGrayScale, ChannelOrder, HeightChannel>, "height for the buffer fit");
static_assert(!std::is_invocable_v<ToNormalMap, ChannelOrder, BufferFit>, "buffer fit for the height");
// Two bools in these places still compile, so a swap of them goes unnoticed; with a type for each,
// the swap is rejected.
static_assert(!std::is_invocable_v<ToNormalMap, HeightChannel, ChannelOrder>, "arguments swapped");
static_assert(!std::is_invocable_v<Resize, MipMode>, "mip mode for the filter");
static_assert(!std::is_invocable_v<AdoptPixels, Levels, Ownership>, "arguments swapped");
// allocatePixels also accepts a bool, so this holds only as long as Ownership does not convert to
// bool.
static_assert(!std::is_invocable_v<AllocatePixels, Ownership>, "ownership for the levels");

// Nor does any conversion between the choices, or to and from bool and int.
template <typename T, typename... Others>
constexpr bool convertsToNone = !(std::is_convertible_v<T, Others> || ...);
// True when the first type converts implicitly to none of the others. A plain unscoped enum would
// fail here, since it turns into int and bool by itself.
static_assert(convertsToNone<ChannelOrder, bool, int, Levels, Ownership, BufferFit, HeightChannel>);
static_assert(convertsToNone<Levels, bool, int, ChannelOrder, MipMode, Ownership>);
static_assert(convertsToNone<MipMode, int, bool, GreyReading, Levels, ResizeFilter>);
static_assert(convertsToNone<GreyReading, int, MipMode>);
// The fold tests one direction only, from the first type to the rest, so the way from bool and int
// into the choices needs its own lines.
static_assert(convertsToNone<bool, ChannelOrder, Levels, Ownership, BufferFit, HeightChannel, EdgeMode>);
static_assert(convertsToNone<int, MipMode, GreyReading, ResizeFilter, GreenDirection>);
static_assert(convertsToNone<EdgeMode, GreenDirection, bool>);

// Settings braced in the wrong order do not make a NormalMapSettings.
template <typename First, typename Second, typename = void>
constexpr bool bracesSettings = false;
// Chosen when the braced expression is well-formed; otherwise substitution fails quietly and the
// primary template's false stands.
template <typename First, typename Second>
constexpr bool bracesSettings<First, Second,
                              std::void_t<decltype(NormalMapSettings{std::declval<First>(), std::declval<Second>()})>> =
    true;
// The accepted order is checked too: without it, the two refusals below would also pass if the
// trait were false for everything.
static_assert(bracesSettings<EdgeMode, GreenDirection>);
static_assert(!bracesSettings<GreenDirection, EdgeMode>);
static_assert(!bracesSettings<bool, bool>);

// The bool and int members stay callable as before.
static_assert(std::is_invocable_v<LoadImage, bool, int>);
static_assert(std::is_invocable_v<LoadImage, bool>);
static_assert(std::is_invocable_v<SaveImage, bool, int>);
static_assert(std::is_invocable_v<LoadDDS, bool, bool>);
static_assert(std::is_invocable_v<ToGrayScale, bool, bool>);
static_assert(std::is_invocable_v<ToNormalMap, bool, bool>);
// The older form still takes its settings typed, after the two bools.
static_assert(std::is_invocable_v<ToNormalMap, bool, bool, NormalMapSettings>);
static_assert(std::is_invocable_v<Resize, int>);
static_assert(std::is_invocable_v<AdoptPixels, bool, bool>);
static_assert(std::is_invocable_v<AllocatePixels, bool>);

// An int mip mode reads as it always did: levels from 1 up, built at 2 alone.
static_assert(mipModeOf(-1) == MIPS_NONE && mipModeOf(0) == MIPS_NONE);
static_assert(mipModeOf(1) == MIPS_ROOM && mipModeOf(2) == MIPS_BUILT && mipModeOf(3) == MIPS_ROOM);

using Bytes = std::vector<unsigned char>;

// Copies the bytes from level 0 through the last level the image counts, so comparing two results
// covers both length and content. The image must already hold pixels.
Bytes allLevels(const Image& image)
{
    return Bytes(image.pixels, image.pixels + image.getMipMappedSize(0, image.levelCount));
}

// What a bool or int call does to a colour picture, next to its typed twin.
struct OldAndTyped {
    // Each row says the same thing twice: useRGB must match order, and mipMode must match mips as
    // mipModeOf maps it, or the test compares different requests.
    bool useRGB;
    int mipMode;
    ChannelOrder order;
    MipMode mips;
};
// Covers both orders and the mip modes 0, 1 and 2, though not each pairing: 1 is tried with RGB
// alone and 2 with BGR alone.
const OldAndTyped OLD_AND_TYPED[] = {
    {true, 0, RGB_ORDER, MIPS_NONE},
    {false, 0, BGR_ORDER, MIPS_NONE},
    {true, 1, RGB_ORDER, MIPS_ROOM},
    {false, 2, BGR_ORDER, MIPS_BUILT},
};

TEST(OlderMembers, LoadAndSaveAsTheirTypedTwins)
{
    TempDir dir;
    Image picture;
    // 3 x 2: not a power of two, so the mip modes resample as well as add levels.
    imageFromBytes(picture, 3, 2, FORMAT_RGB8, {10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    for (const OldAndTyped& c : OLD_AND_TYPED) {
        SCOPED_TRACE(std::string(c.useRGB ? "RGB" : "BGR") + ", mip mode " + std::to_string(c.mipMode));
        // Both files are rewritten for each row. The assertions end the test if a save fails, so a
        // later load cannot pick up the previous row's picture.
        ASSERT_TRUE(picture.saveImage(dir.file("old.tga").c_str(), c.useRGB, 75));
        ASSERT_TRUE(picture.saveImage(dir.file("typed.tga").c_str(), c.order, 75));
        EXPECT_EQ(readAll(dir.file("old.tga")), readAll(dir.file("typed.tga")));

        Image old, typed;
        // Both loads read the same file, so a difference between the images can come only from the
        // load calls.
        ASSERT_TRUE(old.loadImage(dir.file("old.tga").c_str(), c.useRGB, c.mipMode));
        ASSERT_TRUE(typed.loadImage(dir.file("old.tga").c_str(), c.order, c.mips));
        EXPECT_EQ(old.width, typed.width);
        EXPECT_EQ(old.levelCount, typed.levelCount);
        EXPECT_EQ(allLevels(old), allLevels(typed));
    }
}

TEST(OlderMembers, ConvertAsTheirTypedTwins)
{
    // First and third bytes differ in each pixel, so the channel order has something to act on.
    const Bytes colour = {200, 10, 30, 40, 250, 60, 0, 80, 255, 90, 91, 92};  // 2 x 2
    for (const bool useRGB : {true, false}) {
        const ChannelOrder order = useRGB ? RGB_ORDER : BGR_ORDER;
        for (const bool keepHeight : {true, false}) {
            SCOPED_TRACE(std::string(useRGB ? "RGB" : "BGR") + (keepHeight ? ", height kept" : ""));
            // Conversions change the image in place, so each of the four combinations starts from
            // fresh copies.
            Image old, typed;
            imageFromBytes(old, 2, 2, FORMAT_RGB8, colour, WITH_MIP_LEVELS);
            imageFromBytes(typed, 2, 2, FORMAT_RGB8, colour, WITH_MIP_LEVELS);
            // Here false pairs with KEEP_BUFFER_SIZE; the other buffer choice is not compared in
            // this test.
            ASSERT_TRUE(old.toGrayScale(useRGB, false));
            ASSERT_TRUE(typed.toGrayScale(order, KEEP_BUFFER_SIZE));
            EXPECT_EQ(allLevels(old), allLevels(typed));
            const NormalMapSettings steep{CLAMP_EDGES, GREEN_UP, 3.0};
            // Works on the grey images made just above, so a difference there would carry over
            // into the normal maps. Both calls get the same settings, which leaves the order and
            // height arguments as the only things that vary in form.
            ASSERT_TRUE(old.toNormalMap(useRGB, keepHeight, steep));
            ASSERT_TRUE(typed.toNormalMap(order, keepHeight ? KEEP_HEIGHT : DROP_HEIGHT, steep));
            // Compared apart from the bytes, because equal bytes alone would not show that both
            // calls chose the same pixel format.
            EXPECT_EQ(old.format, typed.format);
            EXPECT_EQ(allLevels(old), allLevels(typed));
        }
    }
}

}  // namespace
