/*
 * Turns a command line into ToolOptions by way of one table, whose rows carry an option's
 * spelling, help text, setter and, for some, an undo. parseToolOptions walks the arguments from
 * left to right and runs the setters, so a later option overrides an earlier one. Rules that
 * involve several options wait until the arguments are all read, and settleContainer comes last
 * because it needs the final block order, encoder and output name. The marks in fromDestination
 * are shared between --for, the header options and settleContainer: they tell a setting that came
 * with a destination, which may be dropped, from a typed one, which is refused where it does not
 * fit. The help text and the lists of names come from the same table.
 */
#include "tool/ToolOptions.h"

#include "bytes/AsciiText.h"
#include "image/FileKinds.h"
#include "normals/SlopeKernels.h"
#include "tool/Destinations.h"
#include "tool/external/Platform.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

enum class Takes { NOTHING, VALUE, OPTIONAL_VALUE };  // an optional value comes only after "="
// Picks the heading helpText prints an option under; parsing does not look at it.
enum class Group { OUTPUT, HEIGHTS, CONVENTIONS, READERS, RUNNING };

// Sets an option from its value ("" for one that takes none). False with
// `error` set when the value cannot be used.
using Apply = bool (*)(ToolOptions& options, const std::string& value, std::string& error);

// A row of the option table. Its functions are plain pointers, so the lambdas in the rows can
// capture nothing and work only through the ToolOptions they are handed. A row may stop after
// `apply`, which leaves `undo` null.
struct OptionEntry {
    const char* longName;  // without its dashes
    char shortName;        // '\0': none
    Takes takes;
    const char* valueName;  // as --help shows the value
    Group group;
    std::string help;  // lines after the first begin with '\n'
    Apply apply;
    // What "--no-NAME" does: gives back the default, or takes back what
    // --for set. Null for an option that has no such form.
    void (*undo)(ToolOptions& options) = nullptr;
};

// Reads a whole decimal number from lowest to highest. `value` keeps what it held when the text is
// refused.
bool parseCount(const std::string& text, long lowest, long highest, int& value)
{
    // strtol alone would accept "+4" and " 4", and would read an empty text as 0 without an error.
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
    char* end = nullptr;
    // strtol reports an overflow through errno but does not clear it on success, so an old error
    // would refuse a good number.
    errno = 0;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    // A number with something after it, such as "4x", leaves `end` on the "x" and is refused.
    if (errno != 0 || *end != '\0' || parsed < lowest || parsed > highest) return false;
    // long can be wider than int, so callers must pass bounds that fit an int for this cast to
    // keep the number.
    value = int(parsed);
    return true;
}

// A size in bytes: digits and an optional binary unit, K, M, G or T ("512M").
bool parseSize(const std::string& text, uint64_t& bytes)
{
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    // Twelve digits at most keep stoull below from overflowing and throwing. No more than one
    // character may follow them, so "512MB" is refused.
    if (digits == 0 || digits > 12 || text.size() > digits + 1) return false;
    const std::string unit = text.substr(digits);
    int shift = 0;
    if (!unit.empty()) {
        const char* const UNITS = "KMGT";
        const char upper = char(std::toupper(static_cast<unsigned char>(unit[0])));
        // strchr also finds the terminating NUL of UNITS, which is why a NUL is ruled out
        // separately on the next line.
        const char* found = std::strchr(UNITS, upper);
        if (!found || upper == '\0') return false;
        // Each unit is 10 bits above the one before: "M" is at index 1, so the shift is 20 and
        // "512M" becomes 512 << 20 = 536870912.
        shift = 10 * int(found - UNITS + 1);
    }
    const uint64_t count = std::stoull(text.substr(0, digits));
    // Shifting the limit down tests for overflow before it can happen: with "T" the shift is 40,
    // so counts up to 16777215 pass and 16777216 is refused. Zero is refused with or without a
    // unit.
    if (count == 0 || count > (UINT64_MAX >> shift)) return false;
    bytes = count << shift;
    return true;
}

// A headerless file's sides, "WxH" ("1025x1025").
bool parseRawSize(const std::string& text, int& width, int& height)
{
    // Splits at the first "x" only. In "4x4x4" the rest, "4x4", goes to parseCount as the height
    // and is refused there.
    const size_t by = text.find_first_of("xX");
    if (by == std::string::npos) return false;
    // The width is parsed and stored first, so it may already have changed when a bad height makes
    // this return false.
    return parseCount(text.substr(0, by), 1, INT_MAX, width) && parseCount(text.substr(by + 1), 1, INT_MAX, height);
}

// Accepts what strtod does, signs and exponents included, because a negative strength is allowed.
// `value` changes only on success.
bool parseStrength(const std::string& text, double& value)
{
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    errno = 0;
    const double parsed = std::strtod(text.c_str(), &end);
    // A number too large, such as "1e999", shows in errno; "inf" and "nan" are valid input to
    // strtod and need the isfinite test.
    if (errno != 0 || *end != '\0' || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

// A length in world units: finite and above 0.
bool parseWorldLength(const std::string& text, double& value)
{
    // Parsed into a local first, so that a zero or negative number leaves `value` untouched. The
    // range test is written as a negation, which would refuse a NaN too.
    double parsed = 0;
    if (!parseStrength(text, parsed) || !(parsed > 0)) return false;
    value = parsed;
    return true;
}

// Where the help lines begin, and the width they are wrapped to.
constexpr size_t HELP_COLUMN = 23;
constexpr size_t HELP_WIDTH = 78;

// A help text made from a table, its lines broken between words as the
// written ones are, for lines that begin at `column`.
std::string wrappedHelp(const std::string& text, size_t column = HELP_COLUMN)
{
    std::string wrapped, line;
    size_t start = 0;
    while (start < text.size()) {
        // After the last space find gives npos, which min turns into the end of the text; `start`
        // then moves one past the end and the loop stops.
        const size_t end = std::min(text.find(' ', start), text.size());
        const std::string word = text.substr(start, end - start);
        // At column 23 a line has room for 55 characters: with 50 on it, a word of 4 gives 23 + 50
        // + 1 + 4 = 78 and stays, a word of 5 moves down. A word too long for any line is put on
        // one by itself, since an empty line is not broken off.
        if (!line.empty() && column + line.size() + 1 + word.size() > HELP_WIDTH) {
            wrapped += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        start = end + 1;
    }
    // The last line gets no newline here; helpText adds it.
    return wrapped + line;
}

// "DDS, TGA, ... or KTX2": each readable kind by its first extension.
std::string readableKindNames()
{
    const std::vector<ImageFileKind> kinds = readableFileKinds();
    std::string names;
    for (size_t i = 0; i < kinds.size(); ++i) {
        // Drops the first character, the extension's dot. Each kind must list at least one
        // extension, or front() has nothing to return.
        std::string name = kinds[i].extensions.front().substr(1);
        for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
        // The test for the first name comes before the one for the last, so a list of one gets no
        // " or " in front of it.
        names += (i == 0 ? "" : i + 1 == kinds.size() ? " or " : ", ") + name;
    }
    return names;
}

// Sets the message and returns false, so that a setter or check can fail in a single return
// statement.
bool refuse(std::string& error, const std::string& why)
{
    error = why;
    return false;
}

// The names --mips looks up. Its help and its error message spell them out by hand, so a new row
// here needs both changed as well.
const struct {
    const char* name;
    MipFilter filter;
} MIP_FILTER_NAMES[] = {{"box", MipFilter::BOX}, {"normalize", MipFilter::NORMALIZE}};

std::string containerName(Container container) { return containerRow(container).name; }

// The containers whose extension ends `name`, in any letter case, after
// a name of at least one letter: none for "-", a name without an
// extension or one that is no container's (".bin").
std::vector<Container> containersNamedBy(const std::string& name)
{
    // A list, because more than one container may use the same extension; they stay in the order
    // everyContainer() gives.
    std::vector<Container> named;
    for (const Container container : everyContainer()) {
        const std::string extension = containerRow(container).extension;
        // Being strictly longer also keeps the subtraction on the next line from wrapping around
        // for a name shorter than the extension.
        if (name.size() > extension.size() &&
            equalsIgnoringCase(name.c_str() + name.size() - extension.size(), extension.c_str()))
            named.push_back(container);
    }
    return named;
}

// "--container dds or dx10"
std::string containerChoices(const std::vector<Container>& containers)
{
    std::string text = "--container";
    for (size_t i = 0; i < containers.size(); ++i)
        text += (i == 0 ? " " : i + 1 == containers.size() ? " or " : ", ") + containerName(containers[i]);
    return text;
}

// The container asked for, or, without --container, the one -o's
// extension names over the destination's and the default. False with
// `error` set when the container asked for and the extension contradict
// each other.
bool chooseContainer(ToolOptions& options, std::string& error)
{
    const std::vector<Container> named = containersNamedBy(options.outputFile);
    // A name that points to no container, or no -o at all, makes no demand, so every container
    // fits it.
    const auto fitsTheName = [&named](Container container) {
        return named.empty() || std::find(named.begin(), named.end(), container) != named.end();
    };
    // No setter writes this field, so until here it holds what the caller put in `options`, which
    // serves as the default.
    Container& chosen = options.conversion.container;
    // A typed container is an error when the extension disagrees, whereas one from --for or the
    // default silently gives way to the extension.
    if (options.containerAsked) {
        // Failing this test means that `named` is not empty, which the front() in the message
        // relies on.
        if (!fitsTheName(*options.containerAsked))
            return refuse(error, "--container " + containerName(*options.containerAsked) + " and -o \"" +
                                     options.outputFile + "\" contradict each other: a " +
                                     containerRow(named.front()).extension + " name asks for " +
                                     containerChoices(named));
        chosen = *options.containerAsked;
    } else if (options.fromDestination.container && fitsTheName(*options.fromDestination.container)) {
        chosen = *options.fromDestination.container;
    } else if (!fitsTheName(chosen)) {
        // The first container with that extension wins. `named` cannot be empty here, since an
        // empty list fits everything.
        chosen = named.front();
    }
    return true;
}

// The container, with the header tags and padding that can go with it.
// False with `error` set when they do not go together.
bool settleContainer(ToolOptions& options, std::string& error)
{
    // Has to come first, because the tag, flag and padding below are judged by the container the
    // file ends up in.
    if (!chooseContainer(options, error)) return false;
    ConversionSettings& settings = options.conversion;
    const auto& preset = options.fromDestination;
    // A destination's header says its block order in whichever container
    // the file ends in; its other marks and padding go only where they fit.
    if (preset.orderTag) settings.orderTag = orderTagSaying(settings.container, settings.order);
    // Only what the destination brought is dropped here. Typing --normal-flag or --pad-blocks
    // after --for clears its mark, so a typed one stays and meets the refusals below.
    if (preset.normalFlag && settings.container == Container::KTX2) settings.normalFlag = DdsNormalFlag::ABSENT;
    if (preset.padding && settings.encoder == Encoder::EXTERNAL_COMPRESSOR) settings.padding = BlockPadding::AS_ENCODED;
    if (settings.normalFlag == DdsNormalFlag::PRESENT && settings.container == Container::KTX2)
        return refuse(error, "--normal-flag is a mark of DDS headers; a KTX2 file has none");
    // The order is final by now, so "--order-tag --x-first" works as well as the other way round.
    if (settings.orderTag == DdsOrderTag::A2XY && settings.order != BlockOrder::X_FIRST)
        return refuse(error, "--order-tag marks X-first files: add --x-first");
    if (settings.orderTag == DdsOrderTag::A2XY && settings.container != Container::DDS)
        return refuse(error, "--order-tag goes in the header of the dds container only, not with --container " +
                                 containerName(settings.container));
    if (settings.padding == BlockPadding::REPEATED_TEXELS && settings.encoder == Encoder::EXTERNAL_COMPRESSOR)
        return refuse(error, "--pad-blocks works in this process only, not with --external-compressor");
    // Never written in another container than the one asked for.
    if (const std::string why = cannotHold(settings.container, settings.blocks); !why.empty())
        return refuse(error, why);
    return true;
}

// clang-format off
const OptionEntry OPTIONS[] = {
    {"output", 'o', Takes::VALUE, "FILE", Group::OUTPUT,
     "write the one input's output to FILE; \"-\" writes it to\nstandard output (not a terminal), with messages on\nstandard error",
     [](ToolOptions& o, const std::string& v, std::string& e) {
         // An empty outputFile is how the rest of the code knows that -o was not given, so an
         // empty name cannot be let through.
         if (v.empty()) return refuse(e, "-o needs a file name");
         o.outputFile = v;
         return true;
     }},
    {"output-dir", '\0', Takes::VALUE, "DIR", Group::OUTPUT,
     "write every output into DIR (made if missing)",
     [](ToolOptions& o, const std::string& v, std::string& e) {
         // As with -o, an empty outputFolder stands for an option that was not given.
         if (v.empty()) return refuse(e, "--output-dir needs a folder name");
         o.outputFolder = v;
         return true;
     }},
    {"height", '\0', Takes::VALUE, "FROM", Group::HEIGHTS,
     "where the heights come from: luma (the default: colour\nreduced to grey), red, green, blue, alpha, or average\n"
     "(of red, green and blue); 16-bit channels keep 16 bits.\nA file without the channel is refused",
     [](ToolOptions& o, const std::string& v, std::string& e) {
         if (!heightSourceNamed(v.c_str(), o.conversion.height))
             return refuse(e, "--height needs " + heightSourceNames());
         return true;
     }},
    {"heights-as-stored", '\0', Takes::NOTHING, nullptr, Group::HEIGHTS,
     "samples as the file stores them: no gamma correction\n(PNG gAMA), no compositing over a background colour\n"
     "(PNG bKGD)",
     [](ToolOptions& o, const std::string&, std::string&) {
         o.conversion.samples = SampleValues::AS_STORED;
         return true;
     },
     [](ToolOptions& o) { o.conversion.samples = ConversionSettings().samples; }},
    {"raw-size", '\0', Takes::VALUE, "WxH", Group::HEIGHTS,
     "the sides of headerless files (.r8, .r16, .raw, .r32);\nwithout it each is a square its size gives",
     [](ToolOptions& o, const std::string& v, std::string& e) {
         // --raw-size and --raw-byte-order fill the same layout in either order. value_or copies
         // what is already there before emplace replaces it, so a byte order set earlier is kept.
         RawLayout& raw = o.conversion.raw.emplace(o.conversion.raw.value_or(RawLayout()));
         if (!parseRawSize(v, raw.width, raw.height))
             return refuse(e, "--raw-size needs a width and a height, such as 1025x1025");
         return true;
     }},
    {"raw-byte-order", '\0', Takes::VALUE, "ORDER", Group::HEIGHTS,
     "the byte order of headerless files' samples: little\n(the default, as terrain tools write them) or big",
     [](ToolOptions& o, const std::string& v, std::string& e) {
         if (v != "little" && v != "big") return refuse(e, "--raw-byte-order needs little or big");
         // Creates the layout even without --raw-size; the sides then keep the defaults of
         // RawLayout.
         o.conversion.raw.emplace(o.conversion.raw.value_or(RawLayout())).order =
             v == "big" ? ByteOrder::BIG : ByteOrder::LITTLE;
         return true;
     }},
    {"clamp", '\0', Takes::NOTHING, nullptr, Group::CONVENTIONS,
     "edges repeat the border pixel instead of wrapping around,\nfor maps that do not tile",
     [](ToolOptions& o, const std::string&, std::string&) {
         o.conversion.normals.edges = CLAMP_EDGES;
         return true;
     },
     [](ToolOptions& o) { o.conversion.normals.edges = ConversionSettings().normals.edges; }},
    {"flip-y", '\0', Takes::NOTHING, nullptr, Group::CONVENTIONS,
     "+Y points up the picture (OpenGL); the default is down\n(Direct3D)",
     [](ToolOptions& o, const std::string&, std::string&) {
         // --for writes this field too, so whichever of the two comes later on the command line
         // decides.
         o.conversion.normals.green = GREEN_UP;
         return true;
     },
     [](ToolOptions& o) { o.conversion.normals.green = GreenDirection::DOWN; }},
    {"flip-x", '\0', Takes::NOTHING, nullptr, Group::CONVENTIONS,
     "+X points toward the first column; the default is toward\nthe last",
     [](ToolOptions& o, const std::string&, std::string&) {
         o.conversion.normals.x = X_LEFT;
         return true;
     },
     [](ToolOptions& o) { o.conversion.normals.x = X_RIGHT; }},
    {"strength", '\0', Takes::VALUE, "S", Group::CONVENTIONS,
     "scale the height slopes by S before normalising\n(default 1; negative turns the relief inside out)",
     [](ToolOptions& o, const std::string& v, std::string& e) {
         if (!parseStrength(v, o.conversion.normals.strength))
             return refuse(e, "--strength needs a number, such as 2 or 0.5");
         return true;
     }},
    {"texel-size", '\0', Takes::VALUE, "T", Group::CONVENTIONS,
     "slopes in world units: a texel is T wide and heights are\nworld units (floats as stored), so a rise of T a texel\n"
     "leans the normal 45 degrees at strength 1; integer\nheights span 0 to 1 unless --height-range says",
     [](ToolOptions& o, const std::string& v, std::string& e) {
         // Zero is refused, which leaves 0.0 free to mean "not given" in the check
         // parseToolOptions makes for --height-range.
         if (!parseWorldLength(v, o.conversion.normals.texelSize))
             return refuse(e, "--texel-size needs a positive number of world units, such as 2 or 0.5");
         return true;
     }},
    {"height-range", '\0', Takes::VALUE, "R", Group::CONVENTIONS,
     "with --texel-size: the world height the full range of\ninteger heights spans (0 to 255 or 65535 is 0 to R)",
     [](ToolOptions& o, const std::string& v, std::string& e) {
         if (!parseWorldLength(v, o.conversion.normals.heightRange))
             return refuse(e, "--height-range needs a positive number of world units, such as 100");
         // Noted separately because a typed range equal to the default would look like none. The
         // need for --texel-size is checked after the last argument, so the two options may come
         // in either order.
         o.heightRangeGiven = true;
         return true;
     }},
    {"filter", '\0', Takes::VALUE, "NAME", Group::CONVENTIONS,
     wrappedHelp("the kernel the slopes are taken with: " +
                 slopeFilterNamesWithNotes(ConversionSettings().normals.filter) +
                 "; an even slope gives each the same normal"),
     [](ToolOptions& o, const std::string& v, std::string& e) {
         for (const SlopeKernel& kernel : SLOPE_KERNELS) {
             // An exact comparison: a name in other letter case is refused.
             if (v != kernel.name) continue;
             o.conversion.normals.filter = kernel.filter;
             return true;
         }
         return refuse(e, "--filter needs one of " + slopeFilterNames());
     }},
    {"mips", '\0', Takes::VALUE, "KIND", Group::CONVENTIONS,
     "how the levels below the first are made: box (the\ndefault) averages X and Y; normalize makes each texel\n"
     "the unit-length mean of the normals it covers, so\ndistant levels keep their relief (not with\n"
     "--external-compressor)",
     [](ToolOptions& o, const std::string& v, std::string& e) {
         // The clash with --external-compressor is not tested here, since that option may still
         // follow; parseToolOptions tests it at the end.
         for (const auto& named : MIP_FILTER_NAMES) {
             if (v != named.name) continue;
             o.conversion.mips = named.filter;
             return true;
         }
         return refuse(e, "--mips needs box or normalize");
     }},
    {"x-first", '\0', Takes::NOTHING, nullptr, Group::CONVENTIONS,
     "X in the first half of each block, the order of BC5;\nthe default is Y first, then X",
     [](ToolOptions& o, const std::string&, std::string&) {
         // The undo sets Y_FIRST instead of some earlier value, so --no-x-first also takes back an
         // X-first order that came from --for.
         o.conversion.order = BlockOrder::X_FIRST;
         return true;
     },
     [](ToolOptions& o) { o.conversion.order = BlockOrder::Y_FIRST; }},
    {"for", '\0', Takes::VALUE, "NAME", Group::READERS,
     "set the options below and the conventions above for the\nprograms NAME stands for (see Destinations); options\n"
     "after it change a part of it",
     [](ToolOptions& o, const std::string& v, std::string& e) {
         const Destination* destination = findDestination(v);
         if (!destination) return refuse(e, "--for needs one of " + destinationNames());
         ConversionSettings& c = o.conversion;
         // These assignments overwrite whatever was typed before --for, including --flip-y,
         // --x-first, --normal-flag and --pad-blocks. To change a part of a destination, the
         // option has to come after it.
         c.order = destination->order;
         c.normals.green = destination->green;
         // Only provisional: --container, -o or --x-first may still change the outcome, so
         // settleContainer works the tag out again unless --order-tag or --no-order-tag follows.
         c.orderTag = orderTagSaying(destination->container, destination->order);
         c.normalFlag = destination->normalFlag;
         c.padding = destination->padding;
         // A --container typed before --for loses to it. One typed afterwards sets this again and
         // is preferred to the destination's.
         o.containerAsked.reset();
         o.fromDestination.container = destination->container;
         o.fromDestination.orderTag = true;  // the tag follows the container settled on
         // Assigned either way instead of only being switched on, so that a second --for also
         // clears the marks left by the first.
         o.fromDestination.normalFlag = destination->normalFlag != DdsNormalFlag::ABSENT;
         o.fromDestination.padding = destination->padding != BlockPadding::AS_ENCODED;
         return true;
     }},
    {"container", '\0', Takes::VALUE, "KIND", Group::READERS,
     "dds: FourCC \"ATI2\" (the default); dx10: a DX10 header\nnaming BC5 UNORM, for readers that take BC5 (meant with\n"
     "--x-first: BC5 readers take X first); ktx2: KTX 2.0,\nBC5 UNORM, X first whatever --x-first says. -o NAME.ktx2\nasks for ktx2",
     [](ToolOptions& o, const std::string& v, std::string& e) {
         const ContainerRow* named = containerNamed(v);
         if (!named) return refuse(e, "--container needs " + containerNames());
         // Stored apart from conversion.container, so that chooseContainer can tell a typed
         // container from the default and compare it with an -o that may come later.
         o.containerAsked = named->container;
         return true;
     }},
    {"normal-flag", '\0', Takes::NOTHING, nullptr, Group::READERS,
     "mark the file as a normal map (DDPF_NORMAL in the pixel\nformat), as NVIDIA Texture Tools does",
     [](ToolOptions& o, const std::string&, std::string&) {
         o.conversion.normalFlag = DdsNormalFlag::PRESENT;
         // Makes the flag the user's own: with a KTX2 file it is now refused by settleContainer,
         // where a destination's flag would be dropped.
         o.fromDestination.normalFlag = false;
         return true;
     },
     [](ToolOptions& o) {
         o.conversion.normalFlag = DdsNormalFlag::ABSENT;
         o.fromDestination.normalFlag = false;
     }},
    {"order-tag", '\0', Takes::NOTHING, nullptr, Group::READERS,
     "write \"A2XY\" in the header of an X-first ATI2 file, as\nNVIDIA Texture Tools does: FFmpeg reads X-first files\n"
     "right only with it (with --x-first, in the dds container)",
     [](ToolOptions& o, const std::string&, std::string&) {
         o.conversion.orderTag = DdsOrderTag::A2XY;
         // With the mark left on, settleContainer would replace this tag with the one that follows
         // from container and order, and a tag that cannot go there would not be reported.
         o.fromDestination.orderTag = false;
         return true;
     },
     [](ToolOptions& o) {
         o.conversion.orderTag = DdsOrderTag::NONE;
         // Needed for the undo to last: with the mark on, settleContainer would put the
         // destination's tag back.
         o.fromDestination.orderTag = false;
     }},
    {"pad-blocks", '\0', Takes::NOTHING, nullptr, Group::READERS,
     "texels of edge blocks past the picture repeat its texels,\nas NVIDIA Texture Tools pads them (GIMP shows them on\n"
     "levels narrower than 4); the picture's own texels keep\ntheir bytes (not with --external-compressor)",
     [](ToolOptions& o, const std::string&, std::string&) {
         o.conversion.padding = BlockPadding::REPEATED_TEXELS;
         // Typed padding must fail together with --external-compressor instead of being dropped as
         // a destination's is.
         o.fromDestination.padding = false;
         return true;
     },
     [](ToolOptions& o) {
         o.conversion.padding = BlockPadding::AS_ENCODED;
         o.fromDestination.padding = false;
     }},
    {"jobs", 'j', Takes::VALUE, "N", Group::RUNNING,
     "convert N files at a time (1 to 64; default: one per core)",
     [](ToolOptions& o, const std::string& v, std::string& e) {
         if (!parseCount(v, 1, MAX_JOBS, o.jobs))
             return refuse(e, "-j needs a number of jobs from 1 to " + std::to_string(MAX_JOBS));
         return true;
     }},
    {"memory-limit", '\0', Takes::VALUE, "SIZE", Group::RUNNING,
     "let the files a batch converts at once hold at most SIZE\nof memory, as estimated from their sides (512M, 2G;\n"
     "default: half the physical memory); a larger file runs alone",
     [](ToolOptions& o, const std::string& v, std::string& e) {
         uint64_t bytes = 0;
         if (!parseSize(v, bytes)) return refuse(e, "--memory-limit needs a size such as 512M or 2G");
         o.memoryLimit = bytes;
         return true;
     }},
    {"threads", '\0', Takes::VALUE, "N", Group::RUNNING,
     "encoding threads for each file (1 to 256; default: the\ncores divided among the jobs)",
     [](ToolOptions& o, const std::string& v, std::string& e) {
         if (!parseCount(v, 1, 256, o.conversion.threads))
             return refuse(e, "--threads needs a number from 1 to 256");
         return true;
     }},
    {"external-compressor", '\0', Takes::OPTIONAL_VALUE, "PROGRAM", Group::RUNNING,
     wrappedHelp("have a DXT5 compressor program (default: texconv.exe, looked for " + programSearchOrder() +
                 ") encode each channel in a temporary folder, as the first form does"),
     [](ToolOptions& o, const std::string& v, std::string&) {
         o.conversion.encoder = Encoder::EXTERNAL_COMPRESSOR;
         // An empty value can only mean that no "=" was typed, because parseToolOptions refuses
         // "--external-compressor=" before it gets here.
         o.conversion.compressor = v.empty() ? DEFAULT_COMPRESSOR : v;
         return true;
     }},
    {"quiet", '\0', Takes::NOTHING, nullptr, Group::RUNNING,
     "print failures only",
     [](ToolOptions& o, const std::string&, std::string&) {
         o.conversion.quiet = true;
         return true;
     },
     [](ToolOptions& o) { o.conversion.quiet = false; }},
    {"timings", '\0', Takes::NOTHING, nullptr, Group::RUNNING,
     "print each stage's time on standard error (also\nBUMPWELD_TIMINGS=1, which works with the first form)",
     [](ToolOptions& o, const std::string&, std::string&) {
         o.timings = true;
         return true;
     },
     [](ToolOptions& o) { o.timings = false; }},
    {"help", 'h', Takes::NOTHING, nullptr, Group::RUNNING,
     "print this text",
     [](ToolOptions& o, const std::string&, std::string&) {
         o.showHelp = true;
         return true;
     },
     [](ToolOptions& o) { o.showHelp = false; }},
    {"version", '\0', Takes::NOTHING, nullptr, Group::RUNNING,
     "print the version and the compressor the first form runs",
     [](ToolOptions& o, const std::string&, std::string&) {
         o.showVersion = true;
         return true;
     },
     [](ToolOptions& o) { o.showVersion = false; }},
};
// clang-format on

const OptionEntry* findLong(const std::string& name)
{
    // Only the full name matches; a shortened one such as "--out" is unknown.
    for (const OptionEntry& entry : OPTIONS)
        if (name == entry.longName) return &entry;
    return nullptr;
}

// The option that "no-NAME" takes back, if it has that form.
const OptionEntry* findUndoable(const std::string& name)
{
    const std::string prefix = "no-";
    // compare stops at the end of a name shorter than the prefix, so "n" is merely unequal and
    // substr below is reached only with the prefix present.
    if (name.compare(0, prefix.size(), prefix) != 0) return nullptr;
    const OptionEntry* entry = findLong(name.substr(prefix.size()));
    // An option without an undo is treated as not found, so "--no-jobs" is reported as unknown.
    return entry && entry->undo ? entry : nullptr;
}

const OptionEntry* findShort(char name)
{
    // The test for '\0' keeps rows without a short name from matching.
    for (const OptionEntry& entry : OPTIONS)
        if (entry.shortName != '\0' && entry.shortName == name) return &entry;
    return nullptr;
}

// "-o, --output FILE", "--external-compressor[=PROGRAM]".
std::string spellingOf(const OptionEntry& entry)
{
    std::string text;
    if (entry.shortName) text = std::string("-") + entry.shortName + ", ";
    text += std::string("--") + entry.longName;
    if (entry.takes == Takes::VALUE) text += std::string(" ") + entry.valueName;
    if (entry.takes == Takes::OPTIONAL_VALUE) text += std::string("[=") + entry.valueName + "]";
    return text;
}

}  // namespace

// Starting settings for a command line with options. parseToolOptions does not call this, so a
// caller that wants them must put them in options.conversion before parsing; --external-compressor
// may then change the encoder, while no option changes the place.
ConversionSettings optionFormConversion()
{
    ConversionSettings settings;
    settings.encoder = Encoder::IN_PROCESS;
    settings.place = TemporaryPlace::PRIVATE_FOLDER;
    return settings;
}

// One grammar for every option: a value follows as the next argument,
// after "=" ("--jobs=4", "-j=4"), or joined to a short name ("-j4"); an
// optional value only after "=". An option that takes no value takes none
// after "=" either.
bool parseToolOptions(int argc, char** argv, ToolOptions& options, std::string& error)
{
    bool filesOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Anything shorter than two characters is taken as an input, so a lone "-" and an empty
        // argument both land in the list of files.
        if (filesOnly || arg.size() < 2 || arg[0] != '-') {
            options.inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            // Only the first "--" is swallowed. Since filesOnly is tested first, a second one is
            // taken as a file name.
            filesOnly = true;
            continue;
        }

        const OptionEntry* entry = nullptr;
        std::string name;  // as typed, for messages
        // Optional, because "--name=" with nothing after it must be told apart from "--name"
        // alone.
        std::optional<std::string> joined;
        if (arg[1] == '-') {
            // The first "=" splits the argument, so "--output=a=b" gives the value "a=b". Without
            // one, npos makes substr take the whole argument as the name.
            const size_t equals = arg.find('=');
            name = arg.substr(0, equals);
            // The argument begins with "--", so substr(2) is within range. "--=x" leaves an empty
            // name, which matches no row and ends as an unknown option.
            entry = findLong(name.substr(2));
            if (equals != std::string::npos) joined = arg.substr(equals + 1);
            // "--no-flip-y": an option without a value, taken back.
            const OptionEntry* undone = entry ? nullptr : findUndoable(name.substr(2));
            // Reached only when no option has the full name, so a real option would win over a
            // "--no-" form. The undo acts at its place in the line, and a later option can set the
            // value again.
            if (undone) {
                if (joined) return refuse(error, name + " takes no value");
                undone->undo(options);
                continue;
            }
        } else {
            name = arg.substr(0, 2);
            entry = findShort(arg[1]);
            // "-j=4" skips three characters and "-j4" two; both give "4". "-o=" gives an empty
            // value, which the setter of -o refuses.
            if (arg.size() > 2) joined = arg.substr(arg[2] == '=' ? 3 : 2);
            // "-hx" is no option: only a value can follow a short name.
            if (entry && entry->takes == Takes::NOTHING && joined) entry = nullptr;
        }
        if (!entry) return refuse(error, "unknown option \"" + arg + "\"");

        std::string value;
        switch (entry->takes) {
        case Takes::NOTHING:
            // Only long names such as "--quiet=1" get here; a short flag with something joined to
            // it has already become an unknown option.
            if (joined) return refuse(error, name + " takes no value");
            break;
        case Takes::OPTIONAL_VALUE:
            if (joined && joined->empty()) return refuse(error, name + "= needs a value");
            // The next argument is not consulted, so in "--external-compressor tool.exe" the
            // second word is read as an input file.
            value = joined.value_or("");
            break;
        case Takes::VALUE:
            // Without a joined value the next argument is taken whatever it looks like, and ++i
            // keeps the loop from reading it again. This lets "--strength -2" work, and it also
            // makes "-o --quiet" name a file "--quiet".
            if (joined) value = *joined;
            else if (i + 1 < argc) value = argv[++i];
            else return refuse(error, arg + " needs a value");
            break;
        }
        // The first failure ends the parsing, with the earlier options already applied; after a
        // false return `options` is only partly filled in.
        if (!entry->apply(options, value, error)) return false;
    }

    // Neither needs an input file, so the checks below are skipped and the container is left
    // unsettled. Callers must look at these two flags before they use the conversion. A bad option
    // anywhere in the line has still failed above.
    if (options.showHelp || options.showVersion) return true;
    // Made after the loop, so the order of the options does not matter. Only the first rule broken
    // is reported.
    if (options.inputs.empty()) error = "no input file given";
    else if (!options.outputFile.empty() && !options.outputFolder.empty())
        error = "-o and --output-dir cannot be used together";
    else if (!options.outputFile.empty() && options.inputs.size() > 1)
        error = "-o names the output of one input; use --output-dir for several";
    else if (options.conversion.mips == MipFilter::NORMALIZE &&
             options.conversion.encoder == Encoder::EXTERNAL_COMPRESSOR)
        error = "--mips normalize works in this process only, not with --external-compressor, which makes its own "
                "levels";
    else if (options.heightRangeGiven && options.conversion.normals.texelSize == 0.0)
        error = "--height-range gives heights in world units only with --texel-size, the width of a texel in them";
    // Relies on `error` being empty on entry: text left from an earlier call would count as a
    // failure here.
    if (!error.empty()) return false;
    return settleContainer(options, error);
}

std::string helpText()
{
    std::string text = "Usage:\n"
                       "  bumpweld <file>\n"
                       "  bumpweld [options] [--] <file>...\n"
                       "\n" +
                       wrappedHelp("Turns height maps (" + readableKindNames() +
                                       ") into 3Dc (ATI2, BC5) normal maps with a full mip chain. Each <file> "
                                       "becomes <file less its extension>3Dc.dds (3Dc.ktx2 with --container ktx2).",
                                   0) +
                       "\nOptions are read only when the first argument begins with \"-\".\n";
    // Groups are printed in this order, and their options in table order. An option whose group
    // has no row here would be missing from the help.
    const struct {
        Group group;
        const char* heading;
    } groups[] = {{Group::OUTPUT, "Output:"},
                  {Group::HEIGHTS, "Heights (defaults: colour reduced to grey, as displayed):"},
                  {Group::CONVENTIONS, "Normal-map conventions (each off by default):"},
                  {Group::READERS, "For the programs that read the file (defaults: the original bytes):"},
                  {Group::RUNNING, "Running:"}};
    const auto addLine = [&](const std::string& spelling, const std::string& help) {
        std::string line = "  " + spelling;
        // Keeps at least two spaces between spelling and help. "  -o, --output FILE" is 19 long
        // and is padded to 23; "  --raw-byte-order ORDER" is 24 long, so its help starts on the
        // next line.
        if (line.size() + 1 >= HELP_COLUMN) line += "\n" + std::string(HELP_COLUMN, ' ');
        else line.append(HELP_COLUMN - line.size(), ' ');
        // The help texts hold bare newlines, and the indent is added here, so HELP_COLUMN can
        // change without touching the padding of the table's texts.
        for (const char c : help) line += c == '\n' ? "\n" + std::string(HELP_COLUMN, ' ') : std::string(1, c);
        text += line + "\n";
    };
    for (const auto& group : groups) {
        text += std::string("\n") + group.heading + "\n";
        for (const OptionEntry& entry : OPTIONS)
            if (entry.group == group.group) addLine(spellingOf(entry), entry.help);
    }
    // Added by hand, since parseToolOptions handles "--" itself and it has no row in the table.
    addLine("--", "later arguments are files, even if they begin with \"-\"");
    text += "\nDestinations (--for NAME sets):\n" + destinationHelp();
    // The --no- forms, wrapped to the width of the rest.
    std::string undoable = "Options taken back, or a part of what --for set:", line = undoable;
    // `undoable` collects the whole paragraph while `line` holds only its last line, whose length
    // decides where to break.
    for (const OptionEntry& entry : OPTIONS) {
        if (!entry.undo) continue;
        const std::string word = std::string("--no-") + entry.longName;
        // The 1 is the space before the word: a line that comes to exactly 78 characters still
        // fits, and one more moves the word down.
        const std::string gap = line.size() + 1 + word.size() > HELP_WIDTH ? "\n" : " ";
        line = (gap == "\n" ? "" : line + gap) + word;
        undoable += gap + word;
    }
    text += "\n"
            "Values follow an option as the next argument or after \"=\" (--jobs=4, -j=4),\n"
            "or joined to a one-letter name (-j4).\n"
            "\n" +
            undoable + "\n\n" + "Exit status: 0 when every output was written, 255 (-1) otherwise.\n";
    return text;
}

// The names in table order, dashes included. The "--no-" forms are not listed.
std::vector<std::string> optionLongNames()
{
    std::vector<std::string> names;
    for (const OptionEntry& entry : OPTIONS) names.push_back(std::string("--") + entry.longName);
    return names;
}

// Only the options that never take a value: --external-compressor is left out because its value is
// optional, and the "--no-" forms are left out too.
std::vector<std::string> flagLongNames()
{
    std::vector<std::string> names;
    for (const OptionEntry& entry : OPTIONS)
        if (entry.takes == Takes::NOTHING) names.push_back(std::string("--") + entry.longName);
    return names;
}
