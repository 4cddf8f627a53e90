#include "system/ReplaceFile.h"

#include <cstdio>

#include "system/FileSystem.h"
#include "system/InterruptCleanup.h"

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr unsigned NO_MODE = ~0u;

// The file to replace under FOLLOWED_TO_A_WRITABLE_FILE: `name`, or the
// file a link there names. Empty when the name is taken by something that
// must not be replaced. `mode` is the existing file's permission bits, to
// carry over.
std::string followedTarget(const std::string& name, unsigned& mode)
{
    mode = NO_MODE;
#ifdef _WIN32
    switch (entryKindOf(name.c_str())) {
    case EntryKind::MISSING: return name;
    case EntryKind::REGULAR_FILE: {
        const DWORD attributes = GetFileAttributesA(name.c_str());
        return attributes & FILE_ATTRIBUTE_READONLY ? std::string() : name;
    }
    default: return std::string();
    }
#else
    std::string target = name;
    struct stat status;
    if (lstat(name.c_str(), &status) != 0) return name;
    if (S_ISLNK(status.st_mode)) {
        char* resolved = realpath(name.c_str(), nullptr);
        if (!resolved) return std::string();  // dangling, or a loop
        target = resolved;
        std::free(resolved);
        if (stat(target.c_str(), &status) != 0) return std::string();
    }
    if (!S_ISREG(status.st_mode) || access(target.c_str(), W_OK) != 0) return std::string();
    mode = unsigned(status.st_mode & 07777);
    return target;
#endif
}

unsigned processId()
{
#ifdef _WIN32
    return unsigned(_getpid());
#else
    return unsigned(getpid());
#endif
}

// A free partial name for `target`; empty when none can be had.
std::string freePartialName(const std::string& target, PartialName partialName)
{
    if (partialName == PartialName::BESIDE) {
        const std::string partial = partialFileBeside(target);
        return clearForNewFile(partial.c_str()) ? partial : std::string();
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string partial =
            target + "." + std::to_string(processId()) + (attempt ? "-" + std::to_string(attempt) : "") + ".partial";
        if (entryKindOf(partial.c_str()) == EntryKind::MISSING) return partial;
    }
    return std::string();
}

}  // namespace

std::string partialFileBeside(const std::string& name) { return name + ".partial"; }

ReplaceOutcome replaceFile(const std::string& name, const std::function<bool(const std::string& partial)>& writeNew,
                           PartialName partialName, ExistingName existing)
{
    unsigned mode = NO_MODE;
    const std::string target = existing == ExistingName::REPLACED_AS_IS ? name : followedTarget(name, mode);
    if (target.empty()) return ReplaceOutcome::NOT_WRITTEN;
    const std::string partial = freePartialName(target, partialName);
    if (partial.empty()) return ReplaceOutcome::NOT_WRITTEN;

    RemoveOnInterrupt removeIfInterrupted(partial);
    bool written = writeNew(partial);
#ifndef _WIN32
    if (written && mode != NO_MODE) written = chmod(partial.c_str(), mode) == 0;
#endif
    const bool renamed = written && renameOver(partial.c_str(), target.c_str());
    // Only a regular file: the writer made it new, so anything else there is not ours.
    if (!renamed && entryKindOf(partial.c_str()) == EntryKind::REGULAR_FILE) std::remove(partial.c_str());
    if (renamed) return ReplaceOutcome::REPLACED;
    return written ? ReplaceOutcome::NOT_RENAMED : ReplaceOutcome::NOT_WRITTEN;
}
