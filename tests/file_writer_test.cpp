// A file writer says why it failed, with the system's words for the first
// step that did, and removes only a file it made.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "system/FileBytes.h"
#include "tests/TempDir.h"

namespace fs = std::filesystem;

namespace {

TEST(FileWriter, SaysWhyTheFirstFailingStepFailed)
{
    TempDir dir;
    FileWriter missingFolder;
    EXPECT_FALSE(missingFolder.create(dir.file("no folder/out.dds").c_str()));
    EXPECT_FALSE(missingFolder.write("x", 1));  // later steps do not hide the first
    EXPECT_FALSE(missingFolder.finish());
    EXPECT_EQ(missingFolder.status().message(), "cannot create: No such file or directory");

    writeAll(dir.file("taken.dds"), "old");
    FileWriter taken;
    EXPECT_FALSE(taken.create(dir.file("taken.dds").c_str()));
    EXPECT_EQ(taken.status().message(), "cannot create: File exists");
    EXPECT_EQ(readAll(dir.file("taken.dds")), "old");

    // A full device: held-back bytes fail when the file is closed, and the device stays.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    FileWriter full;
    ASSERT_TRUE(full.open("/dev/full"));
    EXPECT_TRUE(full.write("abc", 3));
    EXPECT_FALSE(full.finish());
    EXPECT_EQ(full.status().message(), "cannot write: No space left on device");
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST(FileWriter, AnAttachedStreamIsFlushedAndLeftOpen)
{
    TempDir dir;
    FILE* stream = std::fopen(dir.file("stream").c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    FileWriter writer;
    writer.attach(stream);
    EXPECT_TRUE(writer.write("bytes", 5));
    EXPECT_TRUE(writer.finish());
    EXPECT_TRUE(bool(writer.status()));
    EXPECT_EQ(readAll(dir.file("stream")), "bytes");
    EXPECT_GE(std::fputs(" more", stream), 0);  // still open
    EXPECT_EQ(std::fclose(stream), 0);
    EXPECT_EQ(readAll(dir.file("stream")), "bytes more");
}

}  // namespace
