#include "tool/ToolOptions.h"

#include <cerrno>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* const HELP_TEXT =
    "Usage:\n"
    "  bumpweld <file>\n"
    "  bumpweld [options] [--] <file>...\n"
    "\n"
    "Turns height maps (DDS, TGA, PNG, JPG, PCX or BMP) into 3Dc (ATI2) normal maps\n"
    "with a full mip chain. Each <file> becomes <file less its extension>3Dc.dds.\n"
    "Options are read only when the first argument begins with \"-\".\n"
    "\n"
    "Output:\n"
    "  -o, --output FILE    write the one input's output to FILE\n"
    "  --output-dir DIR     write every output into DIR (made if missing)\n"
    "\n"
    "Normal-map conventions (each off by default):\n"
    "  --clamp              edges repeat the border pixel instead of wrapping around,\n"
    "                       for maps that do not tile\n"
    "  --flip-y             +Y points up the picture (OpenGL); the default is down\n"
    "                       (Direct3D)\n"
    "  --strength S         scale the height slopes by S before normalising\n"
    "                       (default 1; negative turns the relief inside out)\n"
    "  --x-first            X in the first half of each block, the order of BC5;\n"
    "                       the default is Y first, then X\n"
    "\n"
    "Running:\n"
    "  -j, --jobs N         convert N files at a time (1 to 64; default: one per core)\n"
    "  --threads N          compressor threads for each file (1 to 256; default: the\n"
    "                       cores divided among the jobs)\n"
    "  --quiet              print failures only\n"
    "  --timings            print each stage's time on standard error (also\n"
    "                       BUMPWELD_TIMINGS=1, which works with the first form)\n"
    "  -h, --help           print this text\n"
    "  --version            print the version and the compressor that will run\n"
    "  --                   later arguments are files, even if they begin with \"-\"\n"
    "\n"
    "Exit status: 0 when every output was written, 255 (-1) otherwise.\n";

namespace {

bool parseCount(const std::string& text, long lowest, long highest, int& value)
{
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed < lowest || parsed > highest) return false;
    value = int(parsed);
    return true;
}

bool parseStrength(const std::string& text, double& value)
{
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    errno = 0;
    const double parsed = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

bool refuse(std::string& error, const std::string& why)
{
    error = why;
    return false;
}

}  // namespace

bool parseToolOptions(int argc, char** argv, ToolOptions& options, std::string& error)
{
    bool filesOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (filesOnly || arg.empty() || arg[0] != '-' || arg == "-") {
            options.inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            filesOnly = true;
            continue;
        }

        // The value of an option that takes one, from this argument or the next.
        std::string value;
        const auto takesValue = [&](const char* shortName, const char* longName) {
            if (shortName && arg.compare(0, std::strlen(shortName), shortName) == 0) {
                if (arg.size() > std::strlen(shortName)) {
                    value = arg.substr(std::strlen(shortName));
                    return true;
                }
            } else if (arg.compare(0, std::strlen(longName), longName) == 0 && arg.size() > std::strlen(longName) &&
                       arg[std::strlen(longName)] == '=') {
                value = arg.substr(std::strlen(longName) + 1);
                return true;
            } else if (arg != longName) {
                return false;
            }
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return true;
            }
            value = argv[++i];
            return true;
        };

        if (arg == "-h" || arg == "--help") {
            options.showHelp = true;
        } else if (arg == "--version") {
            options.showVersion = true;
        } else if (arg == "--clamp") {
            options.clampEdges = true;
        } else if (arg == "--flip-y") {
            options.flipY = true;
        } else if (arg == "--x-first") {
            options.order = X_FIRST;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--timings") {
            options.timings = true;
        } else if (takesValue("-o", "--output")) {
            if (!error.empty()) return false;
            if (value.empty()) return refuse(error, "-o needs a file name");
            options.outputFile = value;
        } else if (takesValue(nullptr, "--output-dir")) {
            if (!error.empty()) return false;
            if (value.empty()) return refuse(error, "--output-dir needs a folder name");
            options.outputFolder = value;
        } else if (takesValue("-j", "--jobs")) {
            if (!error.empty()) return false;
            if (!parseCount(value, 1, MAX_JOBS, options.jobs))
                return refuse(error, "-j needs a number of jobs from 1 to " + std::to_string(MAX_JOBS));
        } else if (takesValue(nullptr, "--threads")) {
            if (!error.empty()) return false;
            if (!parseCount(value, 1, 256, options.compressorThreads))
                return refuse(error, "--threads needs a number from 1 to 256");
        } else if (takesValue(nullptr, "--strength")) {
            if (!error.empty()) return false;
            if (!parseStrength(value, options.strength))
                return refuse(error, "--strength needs a number, such as 2 or 0.5");
        } else {
            error = "unknown option \"" + arg + "\"";
            return false;
        }
    }

    if (options.showHelp || options.showVersion) return true;
    if (options.inputs.empty()) error = "no input file given";
    else if (!options.outputFile.empty() && !options.outputFolder.empty()) error = "-o and --output-dir cannot be used together";
    else if (!options.outputFile.empty() && options.inputs.size() > 1) error = "-o names the output of one input; use --output-dir for several";
    return error.empty();
}

std::vector<std::string> conventionArguments(const ToolOptions& options)
{
    std::vector<std::string> arguments;
    if (options.clampEdges) arguments.push_back("--clamp");
    if (options.flipY) arguments.push_back("--flip-y");
    if (options.strength != 1.0) {
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", options.strength);
        arguments.push_back(std::string("--strength=") + text);
    }
    if (options.order == X_FIRST) arguments.push_back("--x-first");
    if (options.quiet) arguments.push_back("--quiet");
    if (options.compressorThreads > 0) arguments.push_back("--threads=" + std::to_string(options.compressorThreads));
    return arguments;
}
