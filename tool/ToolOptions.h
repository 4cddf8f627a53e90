// The command line with options: bumpweld [options] [--] file...
#pragma once

#include <string>
#include <vector>

#include "tool/Conversion.h"

// The most files converted at a time: the number of processes Windows can
// wait for at once.
constexpr int MAX_JOBS = 64;

struct ToolOptions {
    std::vector<std::string> inputs;
    std::string outputFile;    // -o: the one input's output
    std::string outputFolder;  // --output-dir
    int jobs = 0;              // 0: one per core
    int compressorThreads = 0; // 0: the cores divided among the jobs
    bool clampEdges = false;
    bool flipY = false;
    double strength = 1.0;
    BlockOrder order = Y_FIRST;
    bool quiet = false;
    bool timings = false;  // each stage's time on standard error
    bool showHelp = false;
    bool showVersion = false;
};

// Reads the arguments after the program name. False with `error` set when
// they cannot be used as they stand.
bool parseToolOptions(int argc, char** argv, ToolOptions& options, std::string& error);

// The arguments that make another process convert one input exactly as
// `options` would: every convention, quietness and the compressor threads.
std::vector<std::string> conventionArguments(const ToolOptions& options);

extern const char* const HELP_TEXT;
