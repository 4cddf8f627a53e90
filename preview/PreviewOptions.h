// The command line: bumpweld-preview [options] [--] <input3Dc> <output picture>
#pragma once

#include <optional>
#include <string>

#include "preview/NormalMapFile.h"

// The most levels a file may hold: sides below 2^31 halve to 1 in 31 steps.
constexpr int PREVIEW_LAST_LEVEL = 31;

enum class PreviewPicture {
    NORMALS,  // X, Y and the rebuilt Z in red, green and blue
    LIT,      // grey, the surface lit from the upper left
};

struct PreviewOptions {
    std::string input, output;
    PreviewPicture picture = PreviewPicture::NORMALS;
    // --x-first / --y-first: over what the file says, for writers that do not say it right.
    std::optional<BlockOrder> halves;
    // --y-up / --y-down: for files that do not say where +Y points.
    std::optional<YDirection> yDirection;
    int level = 0;
    bool showHelp = false;
};

// Reads the arguments after the program name. False with `error` set (one
// line, no program name) when they cannot be used as they stand.
bool parsePreviewOptions(int argc, const char* const* argv, PreviewOptions& options, std::string& error);

// What --help prints.
std::string previewHelpText();
