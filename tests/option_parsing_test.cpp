// The command line with options: the grammar every option shares, the
// usage errors, --help, and the tables that declare the options and the
// files read against what the manual and README say.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "image/FileKinds.h"
#include "tests/ParsedOptions.h"
#include "tests/ToolWorkspace.h"
#include "tool/ToolOptions.h"

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

// Each row is one command line run through the real executable, with its exact exit status and the
// whole text of both streams. A stray progress line or a changed word in a message fails the row.
TEST(OptionParsing, HelpVersionAndUsageErrors)
{
    // One workspace serves every row, which works only because no row may write a file; the
    // listings at the end of the loop hold them to that.
    OptionsWorkspace space;
    writeHeightMap(space.work + "/map.png", 8, 8);
    // The second input is for the rows that give -o two files. The sub/map.png and map3Dc.dds of
    // the collision rows are never made, so those errors must come from comparing names, before a
    // missing file is noticed.
    writeHeightMap(space.work + "/other.png", 8, 8, 1.0);
    const std::string tryHelp = "Try \"bumpweld --help\".\n";
    const std::string version = std::string("bumpweld ") + BUMPWELD_VERSION + "\n";
    // Zero, an unknown suffix, a fraction and an overflow share this one message. Read as
    // terabytes, 99999999999T would be about 10^23 bytes, while 64 bits hold about 1.8 * 10^19, so
    // the multiplication has to be checked and must not wrap to a small limit.
    const std::string noSize = "bumpweld: --memory-limit needs a size such as 512M or 2G\n" + tryHelp;
    // A length must be finite and above zero, with nothing after the number. In "--texel-size -2"
    // the next word is taken as the value although it begins with a dash, so the complaint is
    // about the length and not about an unknown option.
    const std::string noLength =
        "bumpweld: --texel-size needs a positive number of world units, such as 2 or 0.5\n" + tryHelp;
    // Both numbers must be plain, positive and alone: 0x16 counts as a width of 0 and not as a
    // hexadecimal number, 16x lacks its height, and 16x16x2 has text left over.
    const std::string noRawSize = "bumpweld: --raw-size needs a width and a height, such as 1025x1025\n" + tryHelp;
    // Errors name an option by one fixed spelling, so --jobs=65 is reported as -j. An option with
    // nothing after it "needs a value", while "-j=" does have a value, an empty one, and so gets
    // the message about the range.
    const struct {
        const char* arguments;
        // 0 for the help and version rows, 255 for every usage error.
        int status;
        // An empty string means the stream must stay silent: usage errors print nothing on
        // standard output, help and version nothing on standard error.
        std::string out, err;
    } cases[] = {
        {"--help", 0, helpText(), ""},
        {"-h map.png", 0, helpText(), ""},
        {"--version", 0, version + "compressor: " + space.bin + "/texconv.exe\n", ""},
        {"--bogus map.png", 255, "", "bumpweld: unknown option \"--bogus\"\n" + tryHelp},
        {"-o", 255, "", "bumpweld: -o needs a value\n" + tryHelp},
        {"-j 0 map.png", 255, "", "bumpweld: -j needs a number of jobs from 1 to 64\n" + tryHelp},
        {"--jobs=65 map.png", 255, "", "bumpweld: -j needs a number of jobs from 1 to 64\n" + tryHelp},
        {"-j2x map.png", 255, "", "bumpweld: -j needs a number of jobs from 1 to 64\n" + tryHelp},
        {"--threads 0 map.png", 255, "", "bumpweld: --threads needs a number from 1 to 256\n" + tryHelp},
        {"--memory-limit 0 map.png", 255, "", noSize},
        {"--memory-limit 2X map.png", 255, "", noSize},
        {"--memory-limit 1.5G map.png", 255, "", noSize},
        {"--memory-limit 99999999999T map.png", 255, "", noSize},
        {"--strength nan map.png", 255, "", "bumpweld: --strength needs a number, such as 2 or 0.5\n" + tryHelp},
        {"--strength 2x map.png", 255, "", "bumpweld: --strength needs a number, such as 2 or 0.5\n" + tryHelp},
        {"--texel-size 0 map.png", 255, "", noLength},
        {"--texel-size -2 map.png", 255, "", noLength},
        {"--texel-size inf map.png", 255, "", noLength},
        {"--texel-size nan map.png", 255, "", noLength},
        {"--texel-size 2m map.png", 255, "", noLength},
        {"--texel-size 2 --height-range 0 map.png", 255, "",
         "bumpweld: --height-range needs a positive number of world units, such as 100\n" + tryHelp},
        {"--height-range 100 map.png", 255, "",
         "bumpweld: --height-range gives heights in world units only with --texel-size, the width of a texel in "
         "them\n" + tryHelp},
        {"--quiet", 255, "", "bumpweld: no input file given\n" + tryHelp},
        {"-o a.dds map.png other.png", 255, "",
         "bumpweld: -o names the output of one input; use --output-dir for several\n" + tryHelp},
        {"-o a.dds --output-dir out map.png", 255, "",
         "bumpweld: -o and --output-dir cannot be used together\n" + tryHelp},
        {"--quiet map.png map.png", 255, "",
         "bumpweld: \"map.png\" and \"map.png\" would both be written to \"map3Dc.dds\"\n" + tryHelp},
        {"--quiet --output-dir . map.png sub/map.png", 255, "",
         "bumpweld: \"map.png\" and \"sub/map.png\" would both be written to \"./map3Dc.dds\"\n" + tryHelp},
        {"--quiet -- map.png map3Dc.dds", 255, "",
         "bumpweld: \"map3Dc.dds\" is read as an input and written as the output of \"map.png\"\n" + tryHelp},
        {"--clamp=yes map.png", 255, "", "bumpweld: --clamp takes no value\n" + tryHelp},
        {"-hx", 255, "", "bumpweld: unknown option \"-hx\"\n" + tryHelp},
        {"--external-compressor= map.png", 255, "", "bumpweld: --external-compressor= needs a value\n" + tryHelp},
        {"-j= map.png", 255, "", "bumpweld: -j needs a number of jobs from 1 to 64\n" + tryHelp},
        {"--container bc5 map.png", 255, "", "bumpweld: --container needs dds, dx10 or ktx2\n" + tryHelp},
        {"--container ktx2 --normal-flag map.png", 255, "",
         "bumpweld: --normal-flag is a mark of DDS headers; a KTX2 file has none\n" + tryHelp},
        {"--container dx10 -o out.Ktx2 map.png", 255, "",
         "bumpweld: --container dx10 and -o \"out.Ktx2\" contradict each other: a .ktx2 name asks for --container "
         "ktx2\n" +
             tryHelp},
        {"-o out.ktx2 --container=dds map.png", 255, "",
         "bumpweld: --container dds and -o \"out.ktx2\" contradict each other: a .ktx2 name asks for --container "
         "ktx2\n" +
             tryHelp},
        {"--container ktx2 -o OUT.DDS map.png", 255, "",
         "bumpweld: --container ktx2 and -o \"OUT.DDS\" contradict each other: a .dds name asks for --container dds "
         "or dx10\n" +
             tryHelp},
        {"--order-tag map.png", 255, "", "bumpweld: --order-tag marks X-first files: add --x-first\n" + tryHelp},
        {"--x-first --order-tag --container dx10 map.png", 255, "",
         "bumpweld: --order-tag goes in the header of the dds container only, not with --container dx10\n" + tryHelp},
        {"--pad-blocks --external-compressor map.png", 255, "",
         "bumpweld: --pad-blocks works in this process only, not with --external-compressor\n" + tryHelp},
        {"--normal-flag=yes map.png", 255, "", "bumpweld: --normal-flag takes no value\n" + tryHelp},
        {"--filter sobel3 map.png", 255, "",
         "bumpweld: --filter needs one of sobel, scharr, sobel5 or prewitt\n" + tryHelp},
        {"--mips=mean map.png", 255, "", "bumpweld: --mips needs box or normalize\n" + tryHelp},
        {"--mips normalize --external-compressor map.png", 255, "",
         "bumpweld: --mips normalize works in this process only, not with --external-compressor, which makes its "
         "own levels\n" +
             tryHelp},
        {"--flip-x=no map.png", 255, "", "bumpweld: --flip-x takes no value\n" + tryHelp},
        {"--raw-size 1025 map.png", 255, "", noRawSize},
        {"--raw-size 0x16 map.png", 255, "", noRawSize},
        {"--raw-size 16x map.png", 255, "", noRawSize},
        {"--raw-size 16x16x2 map.png", 255, "", noRawSize},
        {"--raw-size=16x-4 map.png", 255, "", noRawSize},
        {"--raw-byte-order network map.png", 255, "", "bumpweld: --raw-byte-order needs little or big\n" + tryHelp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const RunResult result = space.run(c.arguments);
        EXPECT_EQ(result.exitCode, c.status);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        // Refused lines that name a.dds or the folder "out" must not have created them. As the
        // workspace is shared, a file left by one row also fails the rows after it; the first
        // failure is the one to look at.
        EXPECT_EQ(filesIn(space.work), Names({"map.png", "other.png"}));
        EXPECT_EQ(filesIn(space.temporary), Names());
    }

    // With no compressor to find, --version still prints its two lines and says so in the second,
    // where the row above expects the path.
    OptionsWorkspace bare(CompressorBeside::None);
    EXPECT_EQ(bare.run("--version").out, version + "compressor: texconv.exe, not found beside bumpweld or on PATH\n");
}

// An output name with a container's extension asks for that container, over
// a destination's; with --container it must be one of those the extension
// names. A name of no container's extension, or "-", asks for none.
TEST(OptionParsing, TheOutputNamesExtensionAndTheContainerAgree)
{
    // Extensions match in either case. A .dds name covers two containers: alone it gives DDS, but
    // with "--for directx" the result stays DDS_DX10, since the name does not contradict it. Only
    // an explicit --container can clash with the name, as in the last three rows.
    const struct {
        std::vector<std::string> words;
        std::optional<Container> container;  // none: refused
    } cases[] = {
        {{"-o", "out.ktx2"}, Container::KTX2},
        {{"-o", "out.dds"}, Container::DDS},
        {{"--for", "directx", "-o", "out.DDS"}, Container::DDS_DX10},
        {{"--for", "godot", "-o", "out.Ktx2"}, Container::KTX2},
        {{"--container", "dx10", "-o", "out.dds"}, Container::DDS_DX10},
        {{"--container", "ktx2", "-o", "out.bin"}, Container::KTX2},
        {{"--container", "ktx2", "-o", "-"}, Container::KTX2},
        {{"--for", "unity", "-o", "out.bin"}, Container::DDS_DX10},
        {{"--container", "ktx2", "-o", "out.dds"}, std::nullopt},
        {{"--container", "dds", "-o", "out.ktx2"}, std::nullopt},
        {{"--for", "godot", "--container", "ktx2", "-o", "maps/out.dds"}, std::nullopt},
    };
    for (const auto& c : cases) {
        // The words are joined only to label a failure; parse receives them as separate arguments,
        // with no shell in between.
        std::string trace;
        for (const std::string& word : c.words) trace += word + " ";
        SCOPED_TRACE(trace);
        const Parsed parsed = parse(c.words);
        if (c.container) {
            // Stops the whole test, because the options of a refused line say nothing about the
            // container.
            ASSERT_TRUE(parsed.ok) << parsed.error;
            EXPECT_EQ(parsed.options.conversion.container, *c.container);
        } else {
            EXPECT_FALSE(parsed.ok);
            // Only the phrase common to these refusals is checked here; their full wording stands
            // in the table of usage errors above.
            EXPECT_NE(parsed.error.find("contradict each other"), std::string::npos) << parsed.error;
        }
    }
}

// A value after "=" or joined to a one-letter name, for every option alike.
TEST(OptionParsing, OneGrammarForEveryOption)
{
    OptionsWorkspace space;
    writeHeightMap(space.work + "/map.png", 8, 8);
    const std::string expected = originalFormOutput(space.work + "/map.png");
    // Every spelling has to yield the same file name: were the "=" of "-o=out.dds" kept, the
    // output would be called "=out.dds" and the listing below would differ. The rows with jobs,
    // threads and memory limits also show that these leave the bytes alone, even with a limit of
    // 1.
    for (const std::string arguments : {"-o=out.dds", "-oout.dds", "-o out.dds", "--output=out.dds", "--output out.dds",
                                        "-j=1 -o out.dds", "-j1 --threads=1 -o out.dds",
                                        "--memory-limit=512M -o out.dds", "--memory-limit 1 -o out.dds"}) {
        SCOPED_TRACE(arguments);
        const RunResult result = space.run("--quiet " + arguments + " map.png");
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(filesIn(space.work), Names({"map.png", "out.dds"}));
        EXPECT_TRUE(space.output("out.dds") == expected);
        // Without this a later spelling that wrote nothing would pass on the file of the one
        // before.
        fs::remove(space.work + "/out.dds");
    }
}

// Every field an option sets, to tell two command lines apart.
auto settingsOf(const ToolOptions& o)
{
    const ConversionSettings& c = o.conversion;
    const NormalMapSettings& n = c.normals;
    // The tuple holds copies, so it may outlive the options, and == compares it field by field.
    // The field of a new option has to be added here: otherwise a flag that sets only that field
    // looks like one that sets nothing, and a --no- form that fails to reset it goes unnoticed.
    return std::make_tuple(o.outputFile, o.outputFolder, o.jobs, o.containerAsked, o.timings, o.showHelp, o.showVersion,
                           c.encoder, c.compressor, c.place, c.quiet, n.edges, n.green, n.strength, n.filter, n.x,
                           n.threads, n.texelSize, n.heightRange, o.heightRangeGiven, c.height, c.samples, c.blocks, c.order, c.container, c.normalFlag, c.orderTag,
                           c.padding, c.mips, c.threads);
}

// Whether `word` stands in `text` between spaces or line ends.
bool namesAWord(const std::string& text, const std::string& word)
{
    // A hit inside a longer word does not end the search, it moves on by one character:
    // "--no-flip" is not found in "--no-flip-x" but is found in "--no-flip-x --no-flip".
    // Punctuation touching the word also rules a hit out.
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const size_t end = at + word.size();
        // The casts matter because isspace is undefined for negative values, which a plain char
        // can hold for bytes above 127.
        if ((at == 0 || std::isspace(static_cast<unsigned char>(text[at - 1]))) &&
            (end == text.size() || std::isspace(static_cast<unsigned char>(text[end]))))
            return true;
    }
    return false;
}

// The manual's spelling of an option: its dashes escaped.
std::string manualSpelling(std::string option)
{
    // The insertion moves the dash to at + 1, so the step of 2 passes both characters; a step of 1
    // would find the same dash for ever. "--no-x" becomes "\-\-no\-x".
    for (size_t at = 0; (at = option.find('-', at)) != std::string::npos; at += 2) option.insert(at, "\\");
    return option;
}

// Every option that takes no value has a --no- form, declared in the
// option table: after the option it leaves the settings as if neither
// were given, and --help and the manual list it.
TEST(OptionParsing, EveryOptionWithoutAValueHasANoForm)
{
    // The settings with no option given, the baseline for both comparisons in the loop.
    const Parsed plain = parse({});
    ASSERT_TRUE(plain.ok) << plain.error;
    const std::vector<std::string> flags = flagLongNames();
    // Guards against an empty list, with which the loop would check nothing and still pass.
    EXPECT_NE(std::find(flags.begin(), flags.end(), "--quiet"), flags.end());
    const std::string manual = readSourceFile("man/bumpweld.1");
    for (const std::string& flag : flags) {
        const std::string no = "--no-" + flag.substr(2);
        SCOPED_TRACE(no);
        // The flag comes first, so the later word must win. Rules between options have to look at
        // the final settings: --order-tag is refused without --x-first, yet "--order-tag
        // --no-order-tag" must be accepted.
        const Parsed undone = parse({flag, no});
        ASSERT_TRUE(undone.ok) << undone.error;
        EXPECT_TRUE(settingsOf(undone.options) == settingsOf(plain.options));
        const Parsed given = parse({flag});  // some are refused alone (--order-tag without --x-first)
        // Fails only when the flag is accepted and changes nothing, since then the comparison
        // above would prove nothing about its --no- form. A refusal is enough to show that the
        // flag was noticed.
        EXPECT_FALSE(given.ok && settingsOf(given.options) == settingsOf(plain.options)) << "sets nothing";
        EXPECT_TRUE(namesAWord(helpText(), no));
        EXPECT_NE(manual.find(manualSpelling(no)), std::string::npos);
    }
}

// The long options a text names: in README table rows, in the manual's
// option headings (after .TP), with the manual's escaped dashes undone.
std::vector<std::string> documentedOptions(const std::string& text, bool manual)
{
    std::vector<std::string> names;
    std::istringstream lines(text);
    std::string line, previous;
    while (std::getline(lines, line)) {
        // A heading is the line right after ".TP" in the manual, or a table row whose first cell
        // opens with an option in the README. rfind with position 0 tests for a prefix.
        const bool heading = manual ? previous == ".TP" : line.rfind("| `-", 0) == 0;
        // Has to come before the continue: a ".TP" line is no heading itself, and would otherwise
        // never be remembered for the line that follows it.
        previous = line;
        if (!heading) continue;
        if (manual) {
            for (size_t at; (at = line.find("\\-")) != std::string::npos;) line.replace(at, 2, "-");
        } else {
            // Keeps the first cell only, so options mentioned in a description are not counted as
            // listed. Without a separator find gives npos and the whole line stays.
            line = line.substr(0, line.find(" | "));
        }
        // "-o, --output FILE" yields "--output": one-letter names lack the double dash, and the
        // name ends at the first character that is neither alphanumeric nor a dash.
        for (size_t at = line.find("--"); at != std::string::npos; at = line.find("--", at + 2)) {
            size_t end = at + 2;
            while (end < line.size() && (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '-'))
                ++end;
            // A bare "--", the end of the options, has no name after it and is skipped.
            if (end > at + 2) names.push_back(line.substr(at, end - at));
        }
    }
    std::sort(names.begin(), names.end());
    // unique drops only neighbours, hence the sort before it. An option named in several headings
    // then counts once.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// The manual and the README's option table list exactly the options the
// table declares.
TEST(OptionParsing, TheManualAndTheReadmeListEveryOption)
{
    // The declared names are sorted to match but not made unique, so a name declared twice fails.
    // Equality works both ways: it catches an undocumented option and a documented one that no
    // longer exists.
    std::vector<std::string> declared = optionLongNames();
    std::sort(declared.begin(), declared.end());
    EXPECT_EQ(documentedOptions(readSourceFile("man/bumpweld.1"), true), declared);
    EXPECT_EQ(documentedOptions(readSourceFile("README.md"), false), declared);
}

// The extensions in the first column of the README's table of readers.
std::vector<std::string> readmeReaderExtensions(const std::string& readme)
{
    std::vector<std::string> extensions;
    // The leading line break ties the match to the start of a line, and section + 1 below steps
    // over it. Without the section the text is empty, and so is the list, which then fails the
    // caller's comparison.
    const size_t section = readme.find("\n## Supported files\n");
    std::istringstream lines(readme.substr(section == std::string::npos ? readme.size() : section + 1));
    std::string line;
    // Read apart from the loop, which ends at the next "## " line and would otherwise stop at this
    // section's own heading.
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line) && line.rfind("## ", 0) != 0) {
        if (line.rfind("| `.", 0) != 0) continue;
        const std::string cell = line.substr(0, line.find(" | "));
        // Backticks are taken in pairs: the inner find reaches the closing one, the outer the next
        // opening one. In "| `.tif`, `.tiff`" the pair at 2 and 7 gives 7 - 2 - 1 = 4 characters,
        // ".tif", and the next search starts at 8 and finds 10.
        for (size_t at = cell.find('`'); at != std::string::npos; at = cell.find('`', cell.find('`', at + 1) + 1))
            extensions.push_back(cell.substr(at + 1, cell.find('`', at + 1) - at - 1));
    }
    std::sort(extensions.begin(), extensions.end());
    return extensions;
}

// The names in the manual's "reads a height map (DDS, ... or BMP)".
std::vector<std::string> manualReaderNames(const std::string& manual)
{
    const std::string opening = "reads a height map (";
    const size_t from = manual.find(opening);
    // No names at all makes every kind of file count as unnamed in the test below.
    if (from == std::string::npos) return {};
    std::string list = manual.substr(from + opening.size(), manual.find(')', from) - from - opening.size());
    // Turns the last separator into the usual one, so "DDS, PNG or BMP" splits at commas into
    // three names.
    for (size_t at; (at = list.find(" or ")) != std::string::npos;) list.replace(at, 4, ", ");
    std::vector<std::string> names;
    std::istringstream words(list);
    // Only spaces are trimmed, so the list must stand on one line of the manual's source; a line
    // break would stay in the name and match no extension.
    for (std::string name; std::getline(words, name, ',');) names.push_back(name.substr(name.find_first_not_of(' ')));
    std::sort(names.begin(), names.end());
    return names;
}

// ".png" becomes "PNG", the way the manual names a kind of file. The first character is dropped
// unseen, so the extension must come with its dot.
std::string upperCaseName(const std::string& extension)
{
    std::string name = extension.substr(1);
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// The readers a build may leave out (BUMPWELD_WITH_OPENEXR, BUMPWELD_WITH_TIFF):
// the documents list them whether or not this build has them.
const char* const READERS_A_BUILD_MAY_LACK[] = {".exr", ".tif", ".tiff"};

// Asks the loader of this very build. The match is exact, so the extension needs its dot and the
// loader's own case.
bool readable(const std::string& extension)
{
    for (const ImageFileKind& kind : readableFileKinds())
        if (std::find(kind.extensions.begin(), kind.extensions.end(), extension) != kind.extensions.end()) return true;
    return false;
}

// What the documents list less the readers this build leaves out.
std::vector<std::string> builtOnly(std::vector<std::string> listed, std::string (*name)(const std::string&))
{
    // An extension is struck from the list only when this build cannot read it; one it can read
    // stays and so must be documented. `name` turns it into the document's spelling first: ".tiff"
    // is removed as "TIFF" from the manual's names, as it stands from the README's.
    for (const char* optional : READERS_A_BUILD_MAY_LACK)
        if (!readable(optional)) listed.erase(std::remove(listed.begin(), listed.end(), name(optional)), listed.end());
    return listed;
}

// The README spells extensions as the loader does; builtOnly still needs a function to call for
// them.
std::string asItIs(const std::string& extension) { return extension; }

// The README's table of readers lists every extension the loader takes, and
// the manual names each kind of file it reads by one of them.
TEST(OptionParsing, TheManualAndTheReadmeListEveryKindOfFileRead)
{
    std::vector<std::string> extensions;
    for (const ImageFileKind& kind : readableFileKinds())
        extensions.insert(extensions.end(), kind.extensions.begin(), kind.extensions.end());
    std::sort(extensions.begin(), extensions.end());
    EXPECT_EQ(builtOnly(readmeReaderExtensions(readSourceFile("README.md")), asItIs), extensions);

    const std::vector<std::string> named =
        builtOnly(manualReaderNames(readSourceFile("man/bumpweld.1")), upperCaseName);
    size_t kindsNamed = 0;
    for (const ImageFileKind& kind : readableFileKinds()) {
        // Any extension of the kind will do, so one that has both .tif and .tiff may be named TIF
        // or TIFF, but not both: that would count as 2 below.
        const auto namesKind = [&](const std::string& name) {
            return std::any_of(kind.extensions.begin(), kind.extensions.end(),
                               [&](const std::string& extension) { return upperCaseName(extension) == name; });
        };
        const size_t count = size_t(std::count_if(named.begin(), named.end(), namesKind));
        EXPECT_EQ(count, 1u) << "the manual names " << kind.extensions.front() << " files " << count << " times";
        kindsNamed += count;
    }
    // Each kind adds the names that match it, 1 apiece when all is well. A name matching no kind
    // adds nothing, so with 5 kinds and 6 names the sum stays 5 and the test fails.
    EXPECT_EQ(kindsNamed, named.size()) << "the manual names a kind of file no reader takes";
}

}  // namespace
