/*
 * Turns the argument vector into an Options in one pass, left to right, stopping at the first word
 * it refuses. Success is read from `error` being empty at the end, so the caller must pass it in
 * empty. After a failure `options` may already hold the settings read before it.
 */
#include "texconv/Options.h"

#include <cstdlib>
#include <cstring>

#include "bytes/AsciiText.h"

const char* const USAGE_TEXT = "usage: texconv.exe -f DXT5 [-mf BOX] [-nologo] [-j threads] <file.dds>\n"
                               "Rewrites an uncompressed 24- or 32-bit DDS file in place as DXT5 with a full,\n"
                               "box-filtered mip chain.\n";

bool parseOptions(int argc, char** argv, Options& options, std::string& error)
{
    bool formatGiven = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(arg, "-f") == 0) {
            // `hasValue` is tested first, so argv[++i] stays below argc; the message then finds
            // the refused value at argv[i].
            if (!hasValue || !equalsIgnoringCase(argv[++i], "DXT5")) {
                error = std::string("unsupported output format \"") + (hasValue ? argv[i] : "") + "\" (only DXT5)";
                return false;
            }
            formatGiven = true;
        } else if (std::strcmp(arg, "-mf") == 0) {
            if (!hasValue || !equalsIgnoringCase(argv[++i], "BOX")) {
                error = std::string("unsupported mip filter \"") + (hasValue ? argv[i] : "") + "\" (only BOX)";
                return false;
            }
        } else if (std::strcmp(arg, "-nologo") == 0) {
            options.showBanner = false;
        } else if (std::strcmp(arg, "-j") == 0) {
            char* end = nullptr;
            const long threads = hasValue ? std::strtol(argv[++i], &end, 10) : 0;
            // Without a value `end` is still null, so `hasValue` must be tested before *end. "8x"
            // stops at the x and is refused; an empty word gives 0, below 1.
            if (!hasValue || *end != '\0' || threads < 1 || threads > 256) {
                error = "-j needs a thread count from 1 to 256";
                return false;
            }
            options.threads = int(threads);
        } else if (arg[0] == '-') {
            error = std::string("unknown option \"") + arg + "\"";
            return false;
        } else if (!options.fileName.empty()) {
            error = "only one file can be compressed at a time";
            return false;
        } else {
            // A lone empty word lands here too and leaves fileName empty, so it ends as "no file
            // given".
            options.fileName = arg;
        }
    }
    if (!formatGiven) error = "the output format must be given: -f DXT5";
    else if (options.fileName.empty()) error = "no file given";
    return error.empty();
}
