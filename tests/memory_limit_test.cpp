// Runs under an address-space limit: a large map converted alone, in both
// forms, and in a batch, ends with status 0 (and the usual output) or 255
// with memory named as the reason, whatever the limit: never a signal or
// an abort, and never another reason blamed.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "containers/DdsView.h"
#include "tests/AddressSanitizer.h"
#include "tests/ToolWorkspace.h"

namespace fs = std::filesystem;

namespace {

// The size at which the derivation and the encoders start threads and the
// maps outgrow the limits below.
constexpr int MAP_SIDE = 4096;
constexpr int SMALL_SIDE = 16;
constexpr int MEGABYTE_KIB = 1024;
// Blocks with slopes, this many apart across and down; the rest are flat,
// which the encoders finish quickly. Memory is the same either way.
constexpr int SLOPED_EVERY = 64;

// A DXT5 map of one level: flat grey, crossed by a grid of blocks whose
// greys change from block to block and within each block.
void writeDxt5HeightMap(const std::string& path, int side)
{
    uint8_t header[DDS_HEADER_SIZE];
    ASSERT_TRUE(buildDDSHeader(header, side, side, 1, FORMAT_DXT5));
    std::string bytes(reinterpret_cast<const char*>(header), sizeof header);
    const int blocks = side / 4;
    bytes.reserve(bytes.size() + size_t(blocks) * blocks * 16);
    const auto grey565 = [](int grey) { return uint16_t((grey >> 3) << 11 | (grey >> 2) << 5 | grey >> 3); };
    for (int by = 0; by < blocks; ++by) {
        for (int bx = 0; bx < blocks; ++bx) {
            const bool sloped = by % SLOPED_EVERY == 0 || bx % SLOPED_EVERY == 0;
            const int light = sloped ? 128 + (bx * 7 + by * 3) % 120 : 128;
            const int dark = sloped ? (bx * 5 + by * 11) % 120 : 128;
            const uint16_t c0 = grey565(light), c1 = grey565(dark);
            const unsigned char rows = sloped ? 0xe4 : 0;  // each row a ramp from light to dark
            const unsigned char block[16] = {255,
                                             255,
                                             0,
                                             0,
                                             0,
                                             0,
                                             0,
                                             0,  // opaque alpha
                                             (unsigned char)(c0 & 0xff),
                                             (unsigned char)(c0 >> 8),
                                             (unsigned char)(c1 & 0xff),
                                             (unsigned char)(c1 >> 8),
                                             rows,
                                             rows,
                                             rows,
                                             rows};
            bytes.append(reinterpret_cast<const char*>(block), sizeof block);
        }
    }
    writeAll(path, bytes);
}

// The loader and the conversion say "out of memory"; a system call that ran
// out gives the system's words, "Cannot allocate memory".
bool namesMemory(const std::string& text)
{
    return text.find("out of memory") != std::string::npos ||
           text.find("Cannot allocate memory") != std::string::npos;
}

struct Form {
    const char* name;
    std::string arguments;
    const char* output;    // in the work folder
    const char* expected;  // the unlimited run's output it must equal
};

// The renormalised levels and the wide kernel hold more than the default
// does, and the channel pick takes its own path through the reader.
constexpr const char* OWN_LEVELS_OPTIONS = "--mips normalize --filter sobel5 --height red";

const Form FORMS[] = {
    {"original form", "big.dds", "big3Dc.dds", "expected.dds"},
    {"option form", "-o out.dds big.dds", "out.dds", "expected.dds"},
    {"batch", "-j 1 --output-dir batch small.dds big.dds", "batch/big3Dc.dds", "expected.dds"},
    {"renormalised levels", std::string(OWN_LEVELS_OPTIONS) + " -o own.dds big.dds", "own.dds", "expected-own.dds"},
};

// Address-space limits, in megabytes: from where the tool barely starts to
// where the whole conversion fits.
const int LIMITS_MB[] = {40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160};

// One workspace for every limit: the maps, and the output of a run without one.
class MemoryLimit : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite()
    {
#ifdef BUMPWELD_ADDRESS_SANITIZER
        return;  // every test skips; no map is needed
#endif
        space_ = new OptionsWorkspace;
        writeDxt5HeightMap(space_->work + "/big.dds", MAP_SIDE);
        writeDxt5HeightMap(space_->work + "/small.dds", SMALL_SIDE);
        const RunResult unlimited = space_->run("-o expected.dds big.dds");
        EXPECT_EQ(unlimited.exitCode, 0) << unlimited.err;
        const RunResult ownLevels = space_->run(std::string(OWN_LEVELS_OPTIONS) + " -o expected-own.dds big.dds");
        EXPECT_EQ(ownLevels.exitCode, 0) << ownLevels.err;
    }
    static void TearDownTestSuite() { delete space_; }

    static OptionsWorkspace* space_;
};

OptionsWorkspace* MemoryLimit::space_ = nullptr;

}  // namespace

TEST_P(MemoryLimit, EveryRunEndsWithAStatusAndAFailureNamesMemory)
{
#ifdef BUMPWELD_ADDRESS_SANITIZER
    GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
#endif
    const OptionsWorkspace& space = *space_;
    const int limitMb = GetParam();
    const std::string limit = "ulimit -v " + std::to_string(limitMb * MEGABYTE_KIB) + "; ";
    for (const Form& form : FORMS) {
        fs::remove_all(space.work + "/batch");
        fs::remove(space.work + "/" + form.output);
        const RunResult result = space.Workspace::run(form.arguments, space.setup() + limit);
        ASSERT_TRUE(result.exitCode == 0 || result.exitCode == 255)
            << form.name << ": status " << result.exitCode << "\n"
            << result.out << result.err;
        if (result.exitCode == 0) {
            const std::string expected = space.output(form.expected);
            ASSERT_FALSE(expected.empty()) << form.expected;
            EXPECT_EQ(space.output(form.output), expected) << form.name;
        } else {
            EXPECT_TRUE(namesMemory(result.err)) << form.name << "\n" << result.out << result.err;
            EXPECT_EQ(result.err.find("cannot become a height map"), std::string::npos) << form.name;
        }
    }
    // Nothing a run made is left behind: channel files, partial files.
    for (const std::string& name : filesIn(space.work)) {
        EXPECT_EQ(name.find("TempChannel"), std::string::npos) << name;
        EXPECT_EQ(name.find(".partial"), std::string::npos) << name;
    }
    EXPECT_TRUE(filesIn(space.temporary).empty());
}

INSTANTIATE_TEST_SUITE_P(Limits, MemoryLimit, ::testing::ValuesIn(LIMITS_MB),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "MB"; });
