// The compressor's command line.
#pragma once

#include <string>

struct Options {
    std::string fileName;
    bool showBanner = true;
    int threads = 0;  // 0: one per core
};

// Parses argv; on failure returns false with a message for the user in `error`.
bool parseOptions(int argc, char** argv, Options& options, std::string& error);

extern const char* const USAGE_TEXT;
