// Runs a program through the shell for end-to-end tests.
#pragma once

#include <string>

struct RunResult {
    int exitCode = -1;
    std::string out, err;
};

// Runs `command` in `directory` and captures its output. `command` is shell text.
RunResult runIn(const std::string& directory, const std::string& command);

// Single-quotes a word for the shell.
std::string shellQuote(const std::string& word);
