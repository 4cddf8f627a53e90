// A folder for running the tool end to end: a copy of the tool with, or
// without, a compressor beside it, and a separate work folder to run it in.
#pragma once

#include <string>
#include <vector>

#include "tests/ProcessRunner.h"
#include "tests/TempDir.h"

extern const std::string TOOL_PATH;
extern const std::string COMPRESSOR_PATH;

// A smooth 24-bit height map: gentle bumps, so compression error stays
// small; not grey, so the tool greys it. `phase` shifts the pattern, so
// inputs of one size can differ.
void writeHeightMap(const std::string& path, int w, int h, double phase = 0);

// The names in a folder, sorted.
std::vector<std::string> filesIn(const std::string& directory);

// A file of the source tree (README.md, man/bumpweld.1), whole.
std::string readSourceFile(const std::string& name);

enum class CompressorBeside { Real, None };

struct Workspace {
    TempDir dir;
    std::string bin = dir.file("bin"), work = dir.file("work");

    // With a shell script as the compressor, or the real one, or none.
    explicit Workspace(CompressorBeside compressor = CompressorBeside::Real);
    explicit Workspace(const std::string& compressorScript);

    // Installs `script` as the compressor beside the tool.
    void setCompressorScript(const std::string& script) const;

    // The shell text that runs the tool in the work folder with a PATH that
    // has no compressor, after `shellSetup` (limits for the tool and its children).
    std::string command(const std::string& arguments, const std::string& shellSetup = "") const;
    RunResult run(const std::string& arguments, const std::string& shellSetup = "") const;
};

// A workspace whose runs keep their private folders in a folder of its own,
// so a test can see that nothing is left there.
struct OptionsWorkspace : Workspace {
    std::string temporary = dir.file("tmp");

    explicit OptionsWorkspace(CompressorBeside compressor = CompressorBeside::Real);
    std::string setup() const;
    RunResult run(const std::string& arguments) const { return Workspace::run(arguments, setup()); }
    std::string output(const std::string& name) const { return readAll(work + "/" + name); }
};

// The output a quiet run of `arguments` writes to `output` in the work
// folder; the run must succeed.
std::string quietRunOutput(const OptionsWorkspace& space, const std::string& arguments, const std::string& output);

// What `bumpweld <file>` writes for a copy of `input`, in a folder of its own.
std::string originalFormOutput(const std::string& input);

// A compressor that runs `before` (shell text; the file to compress is "$6")
// and then, unless that ended the script, the real compressor.
std::string compressorScript(const std::string& before);
