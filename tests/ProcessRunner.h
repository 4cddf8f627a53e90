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

// Starts `command` (shell text, which should `exec` the program so that the
// process is the program itself) in `directory` in the background, output
// discarded. Returns its process id.
int startIn(const std::string& directory, const std::string& command);

// Waits for a process started by startIn; the raw wait status.
int waitForStatus(int pid);
