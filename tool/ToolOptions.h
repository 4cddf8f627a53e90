// The command line with options: bumpweld [options] [--] file...
//
// Every option is declared once, in the table in ToolOptions.cpp: its
// names, its value, its help line and how it sets the options below. The
// parser and --help come from that table, and a batch converts every file
// with the one ConversionSettings it fills.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tool/Conversion.h"

// The most files converted at a time.
constexpr int MAX_JOBS = 64;

// The option form's conversion: in this process, with no temporary files.
ConversionSettings optionFormConversion();

struct ToolOptions {
    std::vector<std::string> inputs;
    std::string outputFile;               // -o: the one input's output
    std::string outputFolder;             // --output-dir
    int jobs = 0;                         // 0: one per core
    std::optional<uint64_t> memoryLimit;  // --memory-limit: bytes a batch's files in flight may hold
    ConversionSettings conversion = optionFormConversion();
    // --container as given; without it the container follows -o's extension.
    std::optional<Container> containerAsked;
    // What --for set that another choice may change: its container gives
    // way to a .ktx2 output name, its order tag is the one that says the
    // block order in the container settled on (an "A2XY" tag in a legacy
    // header of X-first blocks, none in a DX10 one), and its other marks and
    // padding are left out where they do not fit. The same options given on
    // their own are refused there instead.
    struct {
        std::optional<Container> container;
        bool orderTag = false, normalFlag = false, padding = false;
    } fromDestination;
    bool heightRangeGiven = false;  // --height-range, which means nothing without --texel-size
    bool timings = false;  // each stage's time on standard error
    bool showHelp = false;
    bool showVersion = false;
};

// Reads the arguments after the program name. False with `error` set when
// they cannot be used as they stand.
bool parseToolOptions(int argc, char** argv, ToolOptions& options, std::string& error);

// The option list that --help prints.
std::string helpText();

// Each option's spellings as --help shows them ("-o, --output"), for
// checking the documentation against the table.
std::vector<std::string> optionLongNames();

// The long names of the options that take no value ("--clamp"), each of
// which has a --no- form.
std::vector<std::string> flagLongNames();
