// The file-system helpers behind careful writing, on every platform (the
// Windows build runs this under Wine).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "system/FileSystem.h"
#include "system/HugePages.h"
#include "system/MappedFile.h"
#include "tests/TempDir.h"

namespace fs = std::filesystem;

namespace {

// A refused create must leave whatever holds the name untouched, so the first file's bytes are
// read back after the second attempt. One null answer covers a taken file name, a folder and a
// parent folder that does not exist.
TEST(FileSystem, CreateNewFileTakesOnlyAFreeName)
{
    TempDir dir;
    const std::string name = dir.file("new.dds");
    FILE* file = createNewFile(name.c_str());
    ASSERT_NE(file, nullptr);
    std::fputs("first", file);
    // Closing pushes out what stdio still holds; without it the read below could find an empty
    // file.
    std::fclose(file);

    EXPECT_EQ(createNewFile(name.c_str()), nullptr);  // a file is there
    EXPECT_EQ(readAll(name), "first");
    fs::create_directory(dir.file("folder"));
    EXPECT_EQ(createNewFile(dir.file("folder").c_str()), nullptr);
    EXPECT_EQ(createNewFile(dir.file("missing/new.dds").c_str()), nullptr);
}

// True means the name is now free, whether or not anything had to be removed, so a name that was
// never there succeeds too.
TEST(FileSystem, ClearForNewFileRemovesFilesButNeverFolders)
{
    TempDir dir;
    writeAll(dir.file("stale.dds"), "stale");
    EXPECT_TRUE(clearForNewFile(dir.file("stale.dds").c_str()));
    EXPECT_FALSE(fileExists(dir.file("stale.dds")));
    EXPECT_TRUE(clearForNewFile(dir.file("never-there.dds").c_str()));

    // An empty folder is the telling case: remove() on POSIX would delete it, while here it must
    // stay and the call must answer false.
    fs::create_directory(dir.file("folder.dds"));
    EXPECT_FALSE(clearForNewFile(dir.file("folder.dds").c_str()));
    EXPECT_TRUE(fs::is_directory(dir.file("folder.dds")));
    EXPECT_EQ(entryKindOf(dir.file("folder.dds").c_str()), EntryKind::DIRECTORY);
}

// Where the system maps files, a mapping shows the file's bytes until it is
// closed; elsewhere it says no, and callers read the file instead.
TEST(FileSystem, MappedFileShowsTheBytesOrSaysNo)
{
    TempDir dir;
    // The length is given because the text holds a zero byte; built from the pointer alone, the
    // string would stop after 5 of its 7 bytes.
    writeAll(dir.file("channel.dds"), std::string("DDS \x7c\x00\xff", 7));
    writeAll(dir.file("empty.dds"), "");
    fs::create_directory(dir.file("folder.dds"));
    // One object serves every open in this test, so it must be reusable after a close and after a
    // refusal.
    MappedFile mapped;
#ifdef __linux__
    ASSERT_TRUE(mapped.open(dir.file("channel.dds").c_str()));
    ASSERT_EQ(mapped.size(), 7u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapped.data()), 7), std::string("DDS \x7c\x00\xff", 7));
    mapped.close();
    // The view ends with close(): a pointer taken from data() before it must not be used
    // afterwards.
    EXPECT_EQ(mapped.data(), nullptr);
#endif
    // These refusals hold on every platform. The size is checked as well, so that a caller who
    // ignores the answer finds no bytes to read.
    for (const char* name : {"empty.dds", "folder.dds", "missing.dds"}) {
        EXPECT_FALSE(mapped.open(dir.file(name).c_str())) << name;
        EXPECT_EQ(mapped.size(), 0u) << name;
    }
}

TEST(HugePages, LargeBuffersAreWholeAndZeroedWhenAsked)
{
    // Sizes on both sides of the point where buffers start on 2 MB
    // boundaries; each is written to its last byte.
    for (const size_t bytes : {size_t(4096), (size_t(1) << 20) - 1, size_t(3) << 20 | 5}) {
        auto* zeroed = static_cast<unsigned char*>(allocateLargeZeroed(bytes));
        ASSERT_NE(zeroed, nullptr) << bytes;
        size_t nonZero = 0;
        // Counting instead of asserting on each byte gives one failure with a total, not one for
        // every bad byte.
        for (size_t i = 0; i < bytes; ++i) nonZero += zeroed[i] != 0;
        EXPECT_EQ(nonZero, 0u) << bytes;
        zeroed[bytes - 1] = 1;
        auto* plain = static_cast<unsigned char*>(allocateLarge(bytes));
        ASSERT_NE(plain, nullptr) << bytes;
        plain[bytes - 1] = 1;
#ifdef __linux__
        // Alignment is asked for only from 1 MB up: 4096 and 1048575 bytes may start anywhere,
        // while 3145733 bytes must start at a multiple of 2097152.
        const bool aligned = reinterpret_cast<uintptr_t>(plain) % (size_t(2) << 20) == 0;
        EXPECT_TRUE(aligned || bytes < size_t(1) << 20) << bytes;
#endif
        // Memory from both functions is released with plain std::free, so neither may return a
        // pointer moved inside a larger block.
        std::free(zeroed);
        std::free(plain);
    }
    EXPECT_EQ(allocateLarge(SIZE_MAX), nullptr);  // no wrap-around when rounding up

    // 524288 ints of 4 bytes fill 2 MB. The push_back after that normally outgrows the capacity,
    // so the elements move to a second large buffer and number 524287 must still be 7.
    std::vector<int, LargeAllocator<int>> numbers(size_t(1) << 19);
    numbers.back() = 7;
    numbers.push_back(8);
    EXPECT_EQ(numbers[(size_t(1) << 19) - 1], 7);
    EXPECT_EQ(numbers.back(), 8);
}

TEST(FileSystem, TellsRegularFilesAndSameFiles)
{
    TempDir dir;
    writeAll(dir.file("a.dds"), "a");
    writeAll(dir.file("b.dds"), "a");
    EXPECT_TRUE(isRegularFile(dir.file("a.dds").c_str()));
    EXPECT_FALSE(isRegularFile(dir.path().c_str()));
    EXPECT_FALSE(isRegularFile(dir.file("missing.dds").c_str()));
    EXPECT_EQ(entryKindOf(dir.file("a.dds").c_str()), EntryKind::REGULAR_FILE);
    EXPECT_EQ(entryKindOf(dir.file("missing.dds").c_str()), EntryKind::MISSING);

    EXPECT_TRUE(sameFile(dir.file("a.dds").c_str(), dir.file("a.dds").c_str()));
    EXPECT_FALSE(sameFile(dir.file("a.dds").c_str(), dir.file("b.dds").c_str()));  // same bytes, two files
    EXPECT_FALSE(sameFile(dir.file("a.dds").c_str(), dir.file("missing.dds").c_str()));
    // A hard link is a second name for one file, which comparing paths would miss and comparing
    // identity finds.
    fs::create_hard_link(dir.file("a.dds"), dir.file("hard.dds"));
    EXPECT_TRUE(sameFile(dir.file("a.dds").c_str(), dir.file("hard.dds").c_str()));

    // The name is replaced, not the bytes behind it: hard.dds now names what was b.dds. Since both
    // files hold "a", only sameFile can tell this from a copy written into the shared file.
    ASSERT_TRUE(renameOver(dir.file("b.dds").c_str(), dir.file("hard.dds").c_str()));
    EXPECT_FALSE(sameFile(dir.file("a.dds").c_str(), dir.file("hard.dds").c_str()));
    EXPECT_EQ(readAll(dir.file("a.dds")), "a");
}

#ifdef _WIN32
// A file that another program reads for a moment, as a virus scanner does,
// is replaced and removed once let go; one held throughout is not, and
// the failure is reported with both files as they were.
TEST(FileSystem, AFileHeldOpenForAMomentIsStillReplacedAndRemoved)
{
    TempDir dir;
    const std::string target = dir.file("TempChannelX.dds"), partial = dir.file("TempChannelX.dds.partial");
    const auto heldFor = [](const std::string& name, std::chrono::milliseconds moment) {
        // Opened on the calling thread, so the file is already held when the call under test
        // starts; only the closing happens in the background.
        FILE* reader = std::fopen(name.c_str(), "rb");  // shares reading and writing, not deleting
        EXPECT_NE(reader, nullptr);
        return std::thread([reader, moment] {
            std::this_thread::sleep_for(moment);
            std::fclose(reader);
        });
    };

    writeAll(target, "old");
    writeAll(partial, "new");
    std::thread scanner = heldFor(target, std::chrono::milliseconds(150));
    // The reader lets go after 150 ms, so the call has to outlast a first refusal to succeed.
    EXPECT_TRUE(renameOver(partial.c_str(), target.c_str()));
    // A thread must be joined before another is assigned to the same variable, or the program is
    // terminated.
    scanner.join();
    EXPECT_EQ(readAll(target), "new");

    scanner = heldFor(target, std::chrono::milliseconds(150));
    EXPECT_TRUE(clearForNewFile(target.c_str()));
    scanner.join();
    EXPECT_FALSE(fileExists(target));

    writeAll(target, "old");
    writeAll(partial, "new");
    // This holder closes only after the call has returned, so renameOver must give up by itself
    // instead of waiting for the file to be released.
    FILE* holder = std::fopen(target.c_str(), "rb");
    ASSERT_NE(holder, nullptr);
    EXPECT_FALSE(renameOver(partial.c_str(), target.c_str()));
    std::fclose(holder);
    EXPECT_EQ(readAll(target), "old");
    EXPECT_EQ(readAll(partial), "new");
}
#else
TEST(FileSystem, LinksAreNeverFollowedToWriteOrRemove)
{
    TempDir dir;
    writeAll(dir.file("target"), "kept");
    fs::create_symlink(dir.file("target"), dir.file("link.dds"));
    // A dangling link looks free to a check that follows links, and an ordinary create would make
    // the file it points to.
    fs::create_symlink(dir.file("missing"), dir.file("dangling.dds"));
    // The kind is that of the link itself, not of the regular file behind it.
    EXPECT_EQ(entryKindOf(dir.file("link.dds").c_str()), EntryKind::OTHER);
    EXPECT_EQ(createNewFile(dir.file("link.dds").c_str()), nullptr);
    EXPECT_EQ(createNewFile(dir.file("dangling.dds").c_str()), nullptr);
    EXPECT_FALSE(fileExists(dir.file("missing")));  // not created through the link

    EXPECT_TRUE(clearForNewFile(dir.file("link.dds").c_str()));
    EXPECT_FALSE(fs::is_symlink(dir.file("link.dds")));
    EXPECT_EQ(readAll(dir.file("target")), "kept");
}
#endif

}  // namespace
