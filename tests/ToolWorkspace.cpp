/*
 * Sets up throwaway folders, runs the tool in them through a shell, and hands back what the runs
 * wrote. A workspace puts the tool in `bin` and starts it from `work`, so relative names in the
 * arguments resolve among the test's own pictures. Whether a compressor lies beside the tool is
 * chosen at construction, and a script can replace it later.
 */
#include "tests/ToolWorkspace.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "image/Image.h"
#include "testsupport/ImageFromBytes.h"

namespace fs = std::filesystem;

const std::string TOOL_PATH = BUMPWELD_BIN;
const std::string COMPRESSOR_PATH = TEXCONV_BIN;

void writeHeightMap(const std::string& path, int w, int h, double phase)
{
    std::vector<unsigned char> rgb(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The waves add at most 60 + 30 to 128, so v stays within 38 to 218 and the cast to a
            // byte cannot wrap. At x = y = 0 with phase 0, v is 128 and the pixel is (128, 64,
            // 127).
            const double v = 128 + 60 * std::sin(x * 0.11 + phase) * std::cos(y * 0.07) + 30 * std::sin((x + y) * 0.05);
            const unsigned char g = (unsigned char)v;
            unsigned char* p = &rgb[(size_t(y) * w + x) * 3];
            p[0] = g, p[1] = (unsigned char)(g / 2), p[2] = (unsigned char)(255 - g);
        }
    Image image;
    imageFromBytes(image, w, h, FORMAT_RGB8, rgb);
    ASSERT_TRUE(image.saveImage(path.c_str(), RGB_ORDER, 75));
}

std::vector<std::string> filesIn(const std::string& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order, so tests can compare lists only after sorting.
    std::sort(names.begin(), names.end());
    return names;
}

Workspace::Workspace(CompressorBeside compressor)
{
    fs::create_directories(bin);
    fs::create_directories(work);
    fs::copy_file(TOOL_PATH, bin + "/bumpweld");
    if (compressor == CompressorBeside::Real) fs::copy_file(COMPRESSOR_PATH, bin + "/texconv.exe");
}

Workspace::Workspace(const std::string& compressorScript) : Workspace(CompressorBeside::None)
{
    setCompressorScript(compressorScript);
}

void Workspace::setCompressorScript(const std::string& script) const
{
    writeAll(bin + "/texconv.exe", script);
    // A newly written script normally lacks the execute bit, without which it could not be
    // started.
    fs::permissions(bin + "/texconv.exe", fs::perms::owner_all);
}

std::string Workspace::command(const std::string& arguments, const std::string& shellSetup) const
{
    // `exec` replaces the shell with the tool, so a signal sent to the process reaches the tool
    // itself. The arguments go in unquoted: callers quote names that need it.
    return shellSetup + "PATH=/usr/bin:/bin exec " + shellQuote(bin + "/bumpweld") + " " + arguments;
}

RunResult Workspace::run(const std::string& arguments, const std::string& shellSetup) const
{
    return runIn(work, command(arguments, shellSetup));
}

std::string compressorScript(const std::string& before)
{
    return "#!/bin/sh\n" + before + "\nexec " + shellQuote(COMPRESSOR_PATH) + " \"$@\"\n";
}

OptionsWorkspace::OptionsWorkspace(CompressorBeside compressor) : Workspace(compressor)
{
    fs::create_directories(temporary);
}

std::string OptionsWorkspace::setup() const { return "TMPDIR=" + shellQuote(temporary) + "; export TMPDIR; "; }

std::string originalFormOutput(const std::string& input)
{
    Workspace solo;
    const std::string name = fs::path(input).filename().string();
    fs::copy_file(input, solo.work + "/" + name);
    // For `a.png` the run gets `./a.png` and the result is read from `a3Dc.dds`.
    EXPECT_EQ(solo.run(shellQuote("./" + name)).exitCode, 0);
    return readAll(solo.work + "/" + fs::path(name).stem().string() + "3Dc.dds");
}

std::string readSourceFile(const std::string& name)
{
    std::ifstream in(std::string(BUMPWELD_SOURCE_DIR) + "/" + name, std::ios::binary);
    std::stringstream text;
    // A file that cannot be opened gives an empty string.
    text << in.rdbuf();
    return text.str();
}

std::string quietRunOutput(const OptionsWorkspace& space, const std::string& arguments, const std::string& output)
{
    const RunResult result = space.run("--quiet " + arguments + " -o " + output);
    EXPECT_EQ(result.exitCode, 0) << arguments << "\n" << result.out << result.err;
    return space.output(output);
}
