// The option form's command line parsed in this process, for tests of what
// the options set, with "map.png" as the one input.
#pragma once

#include <string>
#include <vector>

#include "tool/ToolOptions.h"

struct Parsed {
    bool ok;
    std::string error;
    ToolOptions options;
};

inline Parsed parse(std::vector<std::string> words)
{
    words.insert(words.begin(), "bumpweld");
    words.push_back("map.png");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    Parsed parsed;
    parsed.ok = parseToolOptions(int(argv.size()), argv.data(), parsed.options, parsed.error);
    return parsed;
}
