// Replacing a file through a partial file beside it: the name holds the old
// file or the whole new one, and no partial file is left either way.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "system/FileSystem.h"
#include "system/ReplaceFile.h"
#include "tests/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Writes `bytes` to a new file at the partial name, as writers must.
auto writing(const std::string& bytes)
{
    return [bytes](const std::string& partial) {
        FILE* file = createNewFile(partial.c_str());
        if (!file) return false;
        const bool wrote = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        return std::fclose(file) == 0 && wrote;
    };
}

size_t entriesIn(const std::string& folder)
{
    return size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(ReplaceFile, BesideTakesThePartialNameFromWhateverHeldIt)
{
    const struct {
        const char* what;
        void (*plant)(const std::string& partial);
    } cases[] = {
        {"nothing", [](const std::string&) {}},
        {"a stale partial file", [](const std::string& p) { writeAll(p, "stale"); }},
        {"a planted link", [](const std::string& p) { fs::create_symlink("elsewhere", p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string name = dir.file("channel.dds");
        writeAll(name, "old");
        writeAll(dir.file("elsewhere"), "not to be touched");
        c.plant(partialFileBeside(name));
        EXPECT_EQ(replaceFile(name, writing("new"), PartialName::BESIDE, ExistingName::REPLACED_AS_IS),
                  ReplaceOutcome::REPLACED);
        EXPECT_EQ(readAll(name), "new");
        EXPECT_EQ(readAll(dir.file("elsewhere")), "not to be touched");
        EXPECT_EQ(entriesIn(dir.path()), 2u);
    }
}

TEST(ReplaceFile, AFailureLeavesTheNameAsItWasAndNoPartialFile)
{
    TempDir dir;
    const std::string name = dir.file("out.dds");
    writeAll(name, "old");
    const auto failing = [](const std::string& partial) {
        writing("half")(partial);
        return false;
    };
    for (const PartialName partialName : {PartialName::BESIDE, PartialName::OF_THIS_PROCESS}) {
        EXPECT_EQ(replaceFile(name, failing, partialName, ExistingName::REPLACED_AS_IS), ReplaceOutcome::NOT_WRITTEN);
        EXPECT_EQ(readAll(name), "old");
        EXPECT_EQ(entriesIn(dir.path()), 1u);
    }

    // A directory at the partial name stops the replacement and stays.
    fs::create_directory(partialFileBeside(name));
    EXPECT_EQ(replaceFile(name, writing("new"), PartialName::BESIDE, ExistingName::REPLACED_AS_IS),
              ReplaceOutcome::NOT_WRITTEN);
    EXPECT_TRUE(fs::is_directory(partialFileBeside(name)));
    fs::remove(partialFileBeside(name));

    // Written whole, but a folder with files in it has the name.
    fs::create_directory(dir.file("folder.dds"));
    writeAll(dir.file("folder.dds/inside"), "x");
    EXPECT_EQ(replaceFile(dir.file("folder.dds"), writing("new"), PartialName::BESIDE, ExistingName::REPLACED_AS_IS),
              ReplaceOutcome::NOT_RENAMED);
    EXPECT_EQ(entriesIn(dir.path()), 2u);
}

TEST(ReplaceFile, OfThisProcessPassesOverNamesLeftBeforeAndFollowsLinks)
{
    TempDir dir;
    const std::string target = dir.file("target.dds");
    writeAll(target, "old");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("target.dds", dir.file("link.dds"));
    const std::string leftOver = target + "." + std::to_string(getpid()) + ".partial";
    writeAll(leftOver, "an earlier process's");

    EXPECT_EQ(replaceFile(dir.file("link.dds"), writing("new"), PartialName::OF_THIS_PROCESS,
                          ExistingName::FOLLOWED_TO_A_WRITABLE_FILE),
              ReplaceOutcome::REPLACED);
    EXPECT_EQ(readAll(target), "new");
    EXPECT_TRUE(fs::is_symlink(dir.file("link.dds")));
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(readAll(leftOver), "an earlier process's");

    // A file this process may not write is not replaced, nor a dangling link.
    fs::permissions(target, fs::perms::owner_read);
    if (access(target.c_str(), W_OK) != 0) {
        EXPECT_EQ(replaceFile(target, writing("newer"), PartialName::OF_THIS_PROCESS,
                              ExistingName::FOLLOWED_TO_A_WRITABLE_FILE),
                  ReplaceOutcome::NOT_WRITTEN);
        EXPECT_EQ(readAll(target), "new");
    }
    fs::create_symlink("missing.dds", dir.file("dangling.dds"));
    EXPECT_EQ(replaceFile(dir.file("dangling.dds"), writing("new"), PartialName::OF_THIS_PROCESS,
                          ExistingName::FOLLOWED_TO_A_WRITABLE_FILE),
              ReplaceOutcome::NOT_WRITTEN);
    EXPECT_FALSE(fs::exists(dir.file("missing.dds")));
}

}  // namespace
