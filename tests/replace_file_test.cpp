// Replacing a file through a partial file beside it: the name holds the old
// file or the whole new one, and no partial file is left either way.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "system/FileBytes.h"
#include "system/FileSystem.h"
#include "system/ReplaceFile.h"
#include "tests/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Writes `bytes` to a new file at the partial name, as writers must.
auto writing(const std::string& bytes)
{
    return [bytes](const std::string& partial) {
        FileWriter writer;
        if (writer.create(partial.c_str())) writer.write(bytes.data(), bytes.size());
        writer.finish();
        return writer.status();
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
        EXPECT_EQ(replaceFile(name, writing("new"), PartialName::BESIDE, ExistingName::REPLACED_AS_IS).outcome,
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
        return Status::outOfMemory();
    };
    for (const PartialName partialName : {PartialName::BESIDE, PartialName::OF_THIS_PROCESS}) {
        EXPECT_EQ(replaceFile(name, failing, partialName, ExistingName::REPLACED_AS_IS).outcome,
                  ReplaceOutcome::NOT_WRITTEN);
        EXPECT_EQ(readAll(name), "old");
        EXPECT_EQ(entriesIn(dir.path()), 1u);
    }

    // A directory at the partial name stops the replacement and stays.
    fs::create_directory(partialFileBeside(name));
    EXPECT_EQ(replaceFile(name, writing("new"), PartialName::BESIDE, ExistingName::REPLACED_AS_IS).outcome,
              ReplaceOutcome::NOT_WRITTEN);
    EXPECT_TRUE(fs::is_directory(partialFileBeside(name)));
    fs::remove(partialFileBeside(name));

    // Written whole, but a folder with files in it has the name.
    fs::create_directory(dir.file("folder.dds"));
    writeAll(dir.file("folder.dds/inside"), "x");
    EXPECT_EQ(
        replaceFile(dir.file("folder.dds"), writing("new"), PartialName::BESIDE, ExistingName::REPLACED_AS_IS).outcome,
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
                          ExistingName::FOLLOWED_TO_A_WRITABLE_FILE)
                  .outcome,
              ReplaceOutcome::REPLACED);
    EXPECT_EQ(readAll(target), "new");
    EXPECT_TRUE(fs::is_symlink(dir.file("link.dds")));
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(readAll(leftOver), "an earlier process's");

    // A file without write permission is not replaced, even by root, nor a dangling link.
    fs::permissions(target, fs::perms::owner_read);
    EXPECT_EQ(
        replaceFile(target, writing("newer"), PartialName::OF_THIS_PROCESS, ExistingName::FOLLOWED_TO_A_WRITABLE_FILE)
            .outcome,
        ReplaceOutcome::NOT_WRITTEN);
    EXPECT_EQ(readAll(target), "new");
    fs::create_symlink("missing.dds", dir.file("dangling.dds"));
    EXPECT_EQ(replaceFile(dir.file("dangling.dds"), writing("new"), PartialName::OF_THIS_PROCESS,
                          ExistingName::FOLLOWED_TO_A_WRITABLE_FILE)
                  .outcome,
              ReplaceOutcome::NOT_WRITTEN);
    EXPECT_FALSE(fs::exists(dir.file("missing.dds")));
}

// A process number that no process has: a child's, once it is reaped.
pid_t endedProcess()
{
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

// What a process ended outright left beside an output, of this
// replacement's own shape and of an ended process, goes with the next
// replacement of that output; nothing else does.
TEST(ReplaceFile, OfThisProcessRemovesWhatEndedProcessesLeft)
{
    const std::string ended = std::to_string(endedProcess());
    const pid_t sleeper = fork();
    if (sleeper == 0) {
        execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(sleeper, 0);
    const std::string running = std::to_string(sleeper), ours = std::to_string(getpid());
    const struct {
        std::string name;
        bool removed;
    } cases[] = {
        {"target.dds." + ended + ".partial", true},
        {"target.dds." + ended + "-3.partial", true},
        {"target.dds." + running + ".partial", false},  // a running process's
        {"target.dds." + ours + "-7.partial", false},
        {"other.dds." + ended + ".partial", false},  // another output's, until that one is written
        {"target.dds.partial", false},
        {"target.dds." + ended + ".partial.bak", false},
        {"target.dds." + ended + "x.partial", false},
        {"target.dds.x" + ended + ".partial", false},
        {"target.dds." + ended + "-.partial", false},
        {"target.dds.-" + ended + ".partial", false},
        {"target.dds..partial", false},
        {"target.dds.0" + ended + ".partial", false},
        {"target.dds.9999999999.partial", false},  // no process had that number
        {"target.dds" + ended + ".partial", false},
    };
    TempDir dir;
    const std::string target = dir.file("target.dds");
    writeAll(target, "old");
    for (const auto& c : cases) writeAll(dir.file(c.name), "left");
    // Names of the shape that are not regular files: a folder, a link.
    const std::string folder = "target.dds." + ended + "-1.partial", link = "target.dds." + ended + "-2.partial";
    fs::create_directory(dir.file(folder));
    fs::create_symlink("other.dds." + ended + ".partial", dir.file(link));

    ASSERT_TRUE(
        replaceFile(target, writing("new"), PartialName::OF_THIS_PROCESS, ExistingName::FOLLOWED_TO_A_WRITABLE_FILE));
    EXPECT_EQ(readAll(target), "new");
    for (const auto& c : cases) EXPECT_EQ(fs::exists(dir.file(c.name)), !c.removed) << c.name;
    EXPECT_TRUE(fs::is_directory(dir.file(folder)));
    EXPECT_TRUE(fs::is_symlink(dir.file(link)));
    // The other output's goes once that output is written, the folder read before.
    ASSERT_TRUE(replaceFile(dir.file("other.dds"), writing("new"), PartialName::OF_THIS_PROCESS,
                            ExistingName::FOLLOWED_TO_A_WRITABLE_FILE));
    EXPECT_FALSE(fs::exists(dir.file("other.dds." + ended + ".partial")));
    kill(sleeper, SIGKILL);
    waitpid(sleeper, nullptr, 0);
}

// Root's run gives the new file the replaced one's owner and group, as it
// keeps its mode, so a user's file stays the user's: set-id bits too, and
// through a link.
TEST(ReplaceFile, TheNewFileKeepsTheOwnerGroupAndMode)
{
    if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    const struct {
        mode_t mode;
        bool throughLink;
    } cases[] = {{0600, false}, {0640, true}, {04750, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        TempDir dir;
        const std::string target = dir.file("target.dds");
        writeAll(target, "old");
        ASSERT_EQ(chown(target.c_str(), 1234, 5678), 0);
        ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
        fs::create_symlink("target.dds", dir.file("link.dds"));
        const std::string name = c.throughLink ? dir.file("link.dds") : target;
        EXPECT_TRUE(
            replaceFile(name, writing("new"), PartialName::OF_THIS_PROCESS, ExistingName::FOLLOWED_TO_A_WRITABLE_FILE));
        struct stat status;
        ASSERT_EQ(stat(target.c_str(), &status), 0);
        EXPECT_EQ(readAll(target), "new");
        EXPECT_EQ(status.st_uid, 1234u);
        EXPECT_EQ(status.st_gid, 5678u);
        EXPECT_EQ(status.st_mode & 07777, c.mode);
    }
}

// Each name that cannot take the new file says why, in the words a user
// reads after "<name>: ", and nothing beside it changes.
TEST(ReplaceFile, EveryRefusalSaysWhyAndChangesNothing)
{
    const bool root = geteuid() == 0;  // root writes into read-only folders
    const struct {
        const char* what;
        void (*plant)(const std::string& name);
        const char* reason;
    } cases[] = {
        {"a missing folder", nullptr, "cannot create: No such file or directory"},
        {"a read-only folder", nullptr, "cannot create: Permission denied"},
        {"a folder", [](const std::string& n) { fs::create_directory(n); }, "is a folder"},
        {"a FIFO", [](const std::string& n) { mkfifo(n.c_str(), 0666); },
         "is a device, FIFO or socket, not a regular file"},
        {"a dangling link", [](const std::string& n) { fs::create_symlink("missing.dds", n); },
         "is a link that leads nowhere"},
        {"a link loop",
         [](const std::string& n) {
             fs::create_symlink("loop.dds", n);
             fs::create_symlink(fs::path(n).filename(), fs::path(n).parent_path() / "loop.dds");
         },
         "cannot follow the link: Too many levels of symbolic links"},
        {"a file without write permission",
         [](const std::string& n) {
             writeAll(n, "old");
             fs::permissions(n, fs::perms(0444));
         },
         "is read-only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string name = dir.file("out.dds");
        if (std::string(c.what) == "a missing folder") name = dir.file("no folder/out.dds");
        if (std::string(c.what) == "a read-only folder") {
            if (root) continue;
            fs::create_directory(dir.file("read-only"));
            fs::permissions(dir.file("read-only"), fs::perms(0555));
            name = dir.file("read-only/out.dds");
        }
        if (c.plant) c.plant(name);
        const size_t entries = entriesIn(dir.path());
        const ReplaceResult result =
            replaceFile(name, writing("new"), PartialName::OF_THIS_PROCESS, ExistingName::FOLLOWED_TO_A_WRITABLE_FILE);
        EXPECT_EQ(result.outcome, ReplaceOutcome::NOT_WRITTEN);
        EXPECT_EQ(result.status.message(), c.reason);
        EXPECT_EQ(entriesIn(dir.path()), entries);
        if (fs::is_regular_file(fs::symlink_status(name))) {
            EXPECT_EQ(readAll(name), "old");
        }
        fs::permissions(dir.path(), fs::perms::owner_all, fs::perm_options::add);
        if (fs::exists(dir.file("read-only"))) fs::permissions(dir.file("read-only"), fs::perms::owner_all);
    }
}

// What the writer says goes through as it is; a write that fails past the
// start leaves no partial file.
TEST(ReplaceFile, AWritersReasonIsTheResultsReason)
{
    TempDir dir;
    const std::string name = dir.file("out.dds");
    writeAll(name, "old");
    const auto full = [](const std::string& partial) {
        writing("half")(partial);
        return Status::systemError("cannot write", ENOSPC);
    };
    const ReplaceResult result =
        replaceFile(name, full, PartialName::OF_THIS_PROCESS, ExistingName::FOLLOWED_TO_A_WRITABLE_FILE);
    EXPECT_EQ(result.status.message(), "cannot write: No space left on device");
    EXPECT_EQ(readAll(name), "old");
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

#ifdef __linux__
// Replacing each of `names` is refused for `reason`; the folder keeps its
// entries, and `unchanged` checks what the names lead to.
template <typename Check>
void expectEachRefused(const std::vector<std::string>& names, const std::string& reason, const TempDir& dir,
                       Check unchanged)
{
    const size_t entries = entriesIn(dir.path());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const ReplaceResult result =
            replaceFile(name, writing("new"), PartialName::OF_THIS_PROCESS, ExistingName::FOLLOWED_TO_A_WRITABLE_FILE);
        EXPECT_EQ(result.outcome, ReplaceOutcome::NOT_WRITTEN);
        EXPECT_EQ(result.status.message(), reason);
        unchanged();
        EXPECT_EQ(entriesIn(dir.path()), entries);
    }
}

// A descriptor link resolves to the file the descriptor has open (the log
// standard output is appended to): that file is never replaced, whichever
// way the name leads there.
TEST(ReplaceFile, NeverReplacesAFileReachedThroughAnOpenDescriptor)
{
    TempDir dir;
    const std::string log = dir.file("build.log");
    writeAll(log, "earlier lines\n");
    const int descriptor = open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    const std::string number = std::to_string(descriptor);
    fs::create_symlink("/proc/self/fd/" + number, dir.file("to-proc.dds"));
    fs::create_symlink("/dev/fd/" + number, dir.file("to-dev-fd.dds"));
    fs::create_directory(dir.file("sub"));
    fs::create_symlink("../to-proc.dds", dir.file("sub/chained.dds"));
    const std::vector<std::string> names = {
        "/proc/self/fd/" + number,
        "/dev/fd/" + number,
        "/proc/" + std::to_string(getpid()) + "/fd/" + number,
        "/proc/self/task/" + std::to_string(long(syscall(SYS_gettid))) + "/fd/" + number,
        "/proc/self/../self/./fd//" + number,
        dir.file("to-proc.dds"),
        dir.file("to-dev-fd.dds"),
        dir.file("sub/chained.dds"),
    };
    expectEachRefused(names, "leads to an open file descriptor (as /dev/stdout does), whose file is never replaced",
                      dir, [&] { EXPECT_EQ(readAll(log), "earlier lines\n"); });
    close(descriptor);
}

// The first address range /proc/<process>/maps gives for `file`, as its
// entry in map_files names it.
std::string mappedRangeOf(pid_t process, const std::string& file)
{
    std::istringstream maps(readAll("/proc/" + std::to_string(process) + "/maps"));
    for (std::string line; std::getline(maps, line);)
        if (line.size() > file.size() && line.compare(line.size() - file.size(), file.size(), file) == 0)
            return line.substr(0, line.find(' '));
    return std::string();
}

// Every other link of a process in /proc leads where the process is (its
// program file, its folders, its mapped files): a name through one is
// refused, however it gets there. A sleeping copy of a program, in the
// test's folder, stands for the process, so a refusal that fails replaces
// nothing outside the folder.
TEST(ReplaceFile, NeverReplacesAFileReachedThroughAProcesssLink)
{
    TempDir dir;
    const std::string program = dir.file("sleeper"), target = dir.file("target.dds");
    fs::copy_file("/bin/sleep", program);
    writeAll(target, "old");
    const pid_t sleeper = fork();
    if (sleeper == 0) {
        if (chdir(dir.path().c_str()) == 0) execl(program.c_str(), "sleeper", "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(sleeper, 0);
    const std::string process = "/proc/" + std::to_string(sleeper);
    std::string range;
    for (int tries = 0; tries < 500 && range.empty(); ++tries) {
        range = mappedRangeOf(sleeper, program);
        if (range.empty()) usleep(10 * 1000);
    }
    ASSERT_FALSE(range.empty());
    const std::string programBytes = readAll(program);
    const std::string fromCurrent = fs::relative(target, fs::current_path()).string();
    fs::create_symlink(process + "/exe", dir.file("to-exe.dds"));
    fs::create_symlink("/proc", dir.file("to-proc"));
    fs::create_symlink(process, dir.file("to-process"));
    const std::vector<std::string> names = {
        process + "/exe",
        process + "/task/" + std::to_string(sleeper) + "/exe",
        process + "/cwd/target.dds",
        process + "/root" + target,
        process + "/map_files/" + range,
        "/proc/self/cwd/" + fromCurrent,
        "/proc/thread-self/cwd/" + fromCurrent,
        "/proc/self/root" + target,
        "/proc/self/task/" + std::to_string(long(syscall(SYS_gettid))) + "/root" + target,
        dir.file("to-exe.dds"),
        dir.file("to-proc/") + std::to_string(sleeper) + "/exe",
        dir.file("to-process/cwd/target.dds"),
        dir.file("to-process/../self/root") + target,
    };
    expectEachRefused(names,
                      "leads through a process's link in /proc (as /proc/self/exe does), whose file is never replaced",
                      dir, [&] {
                          EXPECT_TRUE(readAll(program) == programBytes);
                          EXPECT_EQ(readAll(target), "old");
                      });
    kill(sleeper, SIGKILL);
    waitpid(sleeper, nullptr, 0);
}
#endif

// A name as long as the folder takes can be replaced: the partial name is
// cut short before its ending, and cut names of different files differ.
TEST(ReplaceFile, ANameAsLongAsTheFolderTakesIsReplaced)
{
    TempDir dir;
    const size_t limit = size_t(pathconf(dir.path().c_str(), _PC_NAME_MAX));
    for (const size_t length : {limit - 9, limit}) {
        for (const PartialName partialName : {PartialName::BESIDE, PartialName::OF_THIS_PROCESS}) {
            SCOPED_TRACE(length);
            const std::string name = dir.file(std::string(length - 4, 'n') + ".dds");
            writeAll(name, "old");
            std::string partialUsed;
            const auto recording = [&partialUsed](const std::string& partial) {
                partialUsed = partial;
                return writing("new")(partial);
            };
            const ReplaceResult result =
                replaceFile(name, recording, partialName, ExistingName::FOLLOWED_TO_A_WRITABLE_FILE);
            EXPECT_TRUE(result) << result.status.message();
            EXPECT_EQ(readAll(name), "new");
            EXPECT_EQ(entriesIn(dir.path()), 1u);
            const std::string partialFile = fs::path(partialUsed).filename().string();
            EXPECT_LE(partialFile.size(), limit);
            EXPECT_EQ(partialFile.substr(0, 100), std::string(100, 'n'));
            fs::remove(name);
        }
    }

    const std::string stem = dir.file(std::string(limit - 10, 's'));
    EXPECT_NE(partialFileBeside(stem + "-one.dds"), partialFileBeside(stem + "-two.dds"));
    // Cut between characters, never inside one: "a" and then two-byte letters.
    std::string accented = "a";
    while (accented.size() + 2 <= limit) accented += "\xc3\xa9";
    const std::string cut = fs::path(partialFileBeside(dir.file(accented))).filename().string();
    const std::string kept = cut.substr(0, cut.find('~'));
    EXPECT_LE(cut.size(), limit);
    EXPECT_EQ((kept.size() - 1) % 2, 0u) << kept.size();
}

}  // namespace
