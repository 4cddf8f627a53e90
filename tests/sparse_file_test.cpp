// Files far larger than they hold: a header claiming more pixels than the
// tool takes, then a gigabyte-long hole. The tool refuses each from its
// head, under an address-space limit the whole file would not fit in, with
// the words it uses without the limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/SparseHeads.h"
#include "tests/AddressSanitizer.h"
#include "tests/ToolWorkspace.h"

namespace {

// Well above what the tool needs to start and refuse, well below the file.
const std::string LIMIT = "ulimit -v 262144; ";

}  // namespace

TEST(SparseFile, AHeaderClaimingTooManyPixelsIsRefusedBeforeTheFileIsRead)
{
#ifdef BUMPWELD_ADDRESS_SANITIZER
    GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
#endif
    const OptionsWorkspace space;
    const std::string sides = std::to_string(SPARSE_SIDE) + " x " + std::to_string(SPARSE_SIDE) + " is ";
    for (const SparseHead& sparse : sparseHeads(readAll(fixture("jpeg/colour.jpg")))) {
        SCOPED_TRACE(sparse.extension);
        const std::string name = std::string("sparse") + sparse.extension;
        writeAll(space.work + "/" + name, toString(sparse.head));
        std::filesystem::resize_file(space.work + "/" + name, SPARSE_FILE_SIZE);
        const std::string arguments = "-o out.dds " + name;
        const RunResult unlimited = space.run(arguments);
        const RunResult limited = space.Workspace::run(arguments, space.setup() + LIMIT);
        EXPECT_EQ(limited.exitCode, 255);
        EXPECT_NE(limited.err.find(name + ": " + sides), std::string::npos) << limited.err;
        EXPECT_EQ(limited.err, unlimited.err);
        EXPECT_EQ(limited.out, unlimited.out);
        EXPECT_FALSE(std::filesystem::exists(space.work + "/out.dds"));
        std::filesystem::remove(space.work + "/" + name);
    }
}
