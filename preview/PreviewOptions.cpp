/*
 * Turns the command line into a PreviewOptions and builds the help text, both drawing on one table
 * of switches that take no value. parsePreviewOptions walks the arguments once, sorts them into
 * options, "--" and up to two file names, and passes each option to readOption, which may move the
 * shared index past a value. --level is handled beside the table because it carries a value. The
 * first problem found ends the parse with one error line.
 */
#include "preview/PreviewOptions.h"

namespace {

// The options without a value; each sets one field.
struct Switch {
    const char* name;
    const char* shortName;  // or null
    const char* help;       // lines after the first begin with '\n'
    void (*set)(PreviewOptions& options);
};

// The order here is the order of the help text. A new entry is parsed and listed without further
// code, but two switches that contradict each other also need a check in readOption.
const Switch SWITCHES[] = {
    {"--lit", nullptr, "grey: the surface lit from the upper left, in place of X, Y, Z\nas red, green, blue",
     [](PreviewOptions& o) { o.picture = PreviewPicture::LIT; }},
    {"--x-first", nullptr, "X in the first half of each block (BC5), whatever the file says",
     [](PreviewOptions& o) { o.halves = BlockOrder::X_FIRST; }},
    {"--y-first", nullptr, "Y in the first half (bumpweld's default), whatever the file says",
     [](PreviewOptions& o) { o.halves = BlockOrder::Y_FIRST; }},
    {"--y-up", nullptr, "+Y points up the picture (OpenGL, bumpweld --flip-y),\nunless the file says",
     [](PreviewOptions& o) { o.yDirection = YDirection::UP; }},
    {"--y-down", nullptr, "+Y points down the picture (Direct3D; the default),\nunless the file says",
     [](PreviewOptions& o) { o.yDirection = YDirection::DOWN; }},
    {"--help", "-h", "this text", [](PreviewOptions& o) { o.showHelp = true; }},
};

constexpr const char LEVEL_OPTION[] = "--level";

const Switch* findSwitch(const std::string& name)
{
    for (const Switch& entry : SWITCHES)
        if (name == entry.name || (entry.shortName && name == entry.shortName)) return &entry;
    return nullptr;
}

// Digits only, 0 to PREVIEW_LAST_LEVEL.
bool readLevel(const std::string& text, int& level)
{
    // Two digits keep the value at 99 or less, so the sum below cannot overflow. "07" reads as 7,
    // while "007" is refused for its length.
    if (text.empty() || text.size() > 2) return false;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value > PREVIEW_LAST_LEVEL) return false;
    // Written only once the whole text has passed, so a refused value leaves the caller's level as
    // it was.
    level = value;
    return true;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Returns false so that a caller can set the error and give up in one return statement.
bool refuse(std::string& error, std::string why)
{
    error = std::move(why);
    return false;
}

// One option at argv[i], with i moved past a value it takes.
bool readOption(int argc, const char* const* argv, int& i, PreviewOptions& options, std::string& error)
{
    const std::string argument = argv[i];
    const size_t equals = argument.find('=');
    const bool valueJoined = equals != std::string::npos;
    // With no '=' the position is npos and substr takes the whole argument. "--level=3" splits at
    // 7 into "--level" and "3".
    const std::string name = argument.substr(0, equals);
    if (name == LEVEL_OPTION) {
        std::string value;
        // An empty joined value, as in "--level=", goes on to readLevel and is refused there. In
        // the separate form, ++i moves the caller's index too, so its loop does not take the value
        // for a file name.
        if (valueJoined) value = argument.substr(equals + 1);
        else if (i + 1 < argc) value = argv[++i];
        else return refuse(error, "--level needs a value");
        if (!readLevel(value, options.level))
            return refuse(error, "--level needs a level number from 0 to " + std::to_string(PREVIEW_LAST_LEVEL));
        return true;
    }
    const Switch* entry = findSwitch(name);
    if (!entry) return refuse(error, "unknown option " + quoted(argument));
    if (valueJoined) return refuse(error, name + " takes no value");
    // The copy shows whether this switch overturned an earlier one. After --x-first, a second
    // --x-first leaves halves equal and passes; --y-first changes a value that was already set and
    // is refused. A first use passes because the earlier optional is empty.
    const PreviewOptions before = options;
    entry->set(options);
    if (before.halves && before.halves != options.halves)
        return refuse(error, "--x-first and --y-first cannot be used together");
    if (before.yDirection && before.yDirection != options.yDirection)
        return refuse(error, "--y-up and --y-down cannot be used together");
    return true;
}

}  // namespace

bool parsePreviewOptions(int argc, const char* const* argv, PreviewOptions& options, std::string& error)
{
    // Starts from the defaults, so nothing from an earlier use of the object survives.
    options = PreviewOptions();
    std::string files[2];
    int fileCount = 0;
    bool namesOnly = false;  // after "--"
    for (int i = 0; i < argc; ++i) {
        const std::string argument = argv[i];
        // A lone "-" and an empty argument are too short to be options and count as file names.
        const bool looksLikeOption = !namesOnly && argument.size() > 1 && argument[0] == '-';
        // Tested before the file count, so "--" is still accepted after the input name. A second
        // "--" is a file name, because namesOnly is set by then.
        if (looksLikeOption && argument == "--") {
            namesOnly = true;
        } else if (looksLikeOption && fileCount > 0) {
            return refuse(error, "options go before the file names: " + quoted(argument));
        } else if (looksLikeOption) {
            if (!readOption(argc, argv, i, options, error)) return false;
        } else if (fileCount == 2) {
            return refuse(error, "one input and one output are taken; " + quoted(argument) + " is a third file name");
        } else {
            files[fileCount++] = argument;
        }
    }
    // Help needs no file names, so this comes before the count checks and leaves input and output
    // empty. A bad argument anywhere on the line has already been refused, even with --help.
    if (options.showHelp) return true;
    if (fileCount == 0) return refuse(error, "no input file given");
    if (fileCount == 1) return refuse(error, "no output picture given");
    options.input = files[0];
    options.output = files[1];
    return true;
}

std::string previewHelpText()
{
    constexpr size_t HELP_COLUMN = 16;
    std::string text = "Usage: bumpweld-preview [options] [--] <input3Dc.dds> <picture.png|.tga|.bmp|...>\n"
                       "\n"
                       "Decodes a 3Dc (ATI2 / BC5) normal map into a picture to look at: X, Y and the\n"
                       "rebuilt Z as red, green and blue, or with --lit the surface lit from the upper\n"
                       "left. The file says its channel order: plain ATI2 files are Y first, as bumpweld\n"
                       "writes them; \"A2XY\"-tagged ATI2, BC5U and DX10 BC5 files are X first.\n"
                       "\n"
                       "Options (before the file names):\n";
    const auto addLine = [&](const std::string& spelling, const std::string& help) {
        std::string line = "  " + spelling;
        // Pads the spelling to the help column, or adds one space if it reaches that far. "
        // --lit" has 7 characters and gets 9 spaces.
        line.append(line.size() + 1 >= HELP_COLUMN ? 1 : HELP_COLUMN - line.size(), ' ');
        // A line break in the help text is followed by 16 spaces, so continuation lines stay under
        // the first.
        for (const char c : help) line += c == '\n' ? "\n" + std::string(HELP_COLUMN, ' ') : std::string(1, c);
        text += line + "\n";
    };
    for (const Switch& entry : SWITCHES)
        addLine(entry.shortName ? std::string(entry.shortName) + ", " + entry.name : entry.name, entry.help);
    addLine("--level N",
            "the picture of mip level N (default 0, the largest); a level\nthe file does not hold is refused");
    addLine("--", "later arguments are file names, even if they begin with \"-\"");
    text += "\n"
            "Exit status: 0 when the picture was written, 255 (-1) on any failure, usage\n"
            "errors too, with one line on standard error saying why.\n";
    return text;
}
