// Many inputs in one run, several at a time, each on a thread of its own
// that converts it exactly as a run with that one input would.
#pragma once

#include <string>
#include <vector>

#include "tool/ToolOptions.h"

#include "engine/Outputs.h"

// One input and the outputs planned for it.
struct BatchFile {
    std::string input;
    std::vector<Output> outputs;
};

// Converts every file, `jobs` at a time; one that fails does not stop the
// others. Prints each file's messages once it is done and a summary at the
// end, and on a terminal a progress line. True when every output was written.
bool convertBatch(const std::vector<BatchFile>& files, int jobs, const ToolOptions& options);
