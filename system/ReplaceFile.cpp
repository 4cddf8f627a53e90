#include "system/ReplaceFile.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "system/AbandonedPartials.h"
#include "system/DescriptorLinks.h"
#include "system/FileSystem.h"
#include "system/InterruptCleanup.h"
#include "system/NameLength.h"

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr const char* PARTIAL_ENDING = ".partial";
constexpr int PARTIAL_NAME_TRIES = 100;

// What the new file takes over from the file it replaces.
struct Kept {
    bool existed = false;
#ifndef _WIN32
    mode_t mode = 0;  // permission bits
    uid_t owner = 0;
    gid_t group = 0;
#endif
};

// The file to replace under FOLLOWED_TO_A_WRITABLE_FILE: `name`, or the
// file a link there names; or why the name must not be replaced. `kept` is
// what the existing file's successor keeps of it.
Status followedTarget(const std::string& name, std::string& target, Kept& kept)
{
    target = name;
#ifdef _WIN32
    (void)kept;  // Windows gives a new file its folder's permissions
    switch (entryKindOf(name.c_str())) {
    case EntryKind::MISSING: return Status();
    case EntryKind::DIRECTORY: return Status::refused("is a folder");
    case EntryKind::REGULAR_FILE: {
        const DWORD attributes = GetFileAttributesA(name.c_str());
        return attributes & FILE_ATTRIBUTE_READONLY ? Status::refused("is read-only") : Status();
    }
    default: return Status::refused("is a link or a device, not a regular file");
    }
#else
    switch (processLinkOn(name)) {
    case ProcessLink::NONE: break;
    case ProcessLink::DESCRIPTOR:
        return Status::refused("leads to an open file descriptor (as /dev/stdout does), whose file is never replaced");
    case ProcessLink::OTHER:
        return Status::refused("leads through a process's link in /proc (as /proc/self/exe does), whose file is never "
                               "replaced");
    }
    struct stat status;
    if (lstat(name.c_str(), &status) != 0) return Status();  // missing: creating it says why, if it cannot be
    if (S_ISLNK(status.st_mode)) {
        errno = 0;
        char* resolved = realpath(name.c_str(), nullptr);
        if (!resolved)
            return errno == ENOENT ? Status::refused("is a link that leads nowhere")
                                   : Status::systemError("cannot follow the link", errno);
        target = resolved;
        std::free(resolved);
        if (stat(target.c_str(), &status) != 0) return Status::systemError("cannot follow the link", errno);
    }
    if (S_ISDIR(status.st_mode)) return Status::refused("is a folder");
    if (!S_ISREG(status.st_mode)) return Status::refused("is a device, FIFO or socket, not a regular file");
    // Root may write anything: a file without a write bit is still taken as marked read-only.
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return Status::refused("is read-only");
    if (access(target.c_str(), W_OK) != 0) return Status::refused("is not writable: " + systemReason(errno));
    kept = {true, mode_t(status.st_mode & 07777), status.st_uid, status.st_gid};
    return Status();
#endif
}

#ifndef _WIN32
// Gives the new file the owner, group and permission bits of the one it
// replaces. Only root may give a file away: any other user keeps the file
// its own, with the group if it belongs to it, as EPERM says it must.
Status keepOwnerAndMode(const std::string& partial, const Kept& kept)
{
    if (!kept.existed) return Status();
    // The owner first: changing it clears set-user and set-group bits that the mode then restores.
    const bool owned = lchown(partial.c_str(), kept.owner, kept.group) == 0 ||
                       (errno == EPERM && (lchown(partial.c_str(), uid_t(-1), kept.group) == 0 || errno == EPERM));
    if (!owned) return Status::systemError("cannot give the new file the old one's owner", errno);
    if (chmod(partial.c_str(), kept.mode) != 0)
        return Status::systemError("cannot set the new file's permissions", errno);
    return Status();
}
#endif

unsigned processId()
{
#ifdef _WIN32
    return unsigned(_getpid());
#else
    return unsigned(getpid());
#endif
}

// Names cut short by one process can meet: each takes a number of its own.
std::atomic<unsigned> cutPartialNames{0};

// A short mark of a whole name, so cut names of different files differ (FNV-1a).
std::string markOf(const std::string& name)
{
    uint32_t hash = 2166136261u;
    for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    char text[9];
    std::snprintf(text, sizeof text, "%08x", unsigned(hash));
    return text;
}

// A free partial name for `target`, or why none can be had.
Status freePartialName(const std::string& target, PartialName partialName, std::string& partial)
{
    if (partialName == PartialName::BESIDE) {
        partial = partialFileBeside(target);
        if (clearForNewFile(partial.c_str())) return Status();
#ifdef _WIN32
        return Status::refused("cannot remove \"" + partial + "\"");
#else
        return Status::systemError("cannot remove \"" + partial + "\"", errno);
#endif
    }
    const PathParts parts = splitPath(target);
    const size_t limit = longestNameIn(parts.folder);
    const std::string process = "." + std::to_string(processId());
    for (int attempt = 0; attempt < PARTIAL_NAME_TRIES; ++attempt) {
        std::string unique = process + (attempt ? "-" + std::to_string(attempt) : "") + PARTIAL_ENDING;
        if (parts.file.size() + unique.size() > limit)
            unique = process + "-" + std::to_string(++cutPartialNames) + PARTIAL_ENDING;
        partial = parts.folder + nameWithin(parts.file, unique, limit);
        if (entryKindOf(partial.c_str()) == EntryKind::MISSING) return Status();
    }
    return Status::refused("no free name for a partial file beside it");
}

Status renameFailure()
{
#ifdef _WIN32
    return Status::refused("cannot rename the new file over it (Windows error " + std::to_string(GetLastError()) + ")");
#else
    return Status::systemError("cannot rename the new file over it", errno);
#endif
}

}  // namespace

std::string partialFileBeside(const std::string& name)
{
    const PathParts parts = splitPath(name);
    const size_t limit = longestNameIn(parts.folder);
    if (parts.file.size() + std::char_traits<char>::length(PARTIAL_ENDING) <= limit) return name + PARTIAL_ENDING;
    return parts.folder + nameWithin(parts.file, "~" + markOf(parts.file) + PARTIAL_ENDING, limit);
}

ReplaceResult replaceFile(const std::string& name, const std::function<Status(const std::string& partial)>& writeNew,
                          PartialName partialName, ExistingName existing)
{
    Kept kept;
    std::string target = name;
    if (existing == ExistingName::FOLLOWED_TO_A_WRITABLE_FILE) {
        if (Status followed = followedTarget(name, target, kept); !followed)
            return {ReplaceOutcome::NOT_WRITTEN, std::move(followed)};
    }
    if (partialName == PartialName::OF_THIS_PROCESS) removeAbandonedPartials(target);
    std::string partial;
    if (Status free = freePartialName(target, partialName, partial); !free)
        return {ReplaceOutcome::NOT_WRITTEN, std::move(free)};

    RemoveOnInterrupt removeIfInterrupted(partial);
    Status written = writeNew(partial);
#ifndef _WIN32
    if (written) written = keepOwnerAndMode(partial, kept);
#endif
    Status renamed = written;
    if (written && !renameOver(partial.c_str(), target.c_str())) renamed = renameFailure();
    // Only a regular file: the writer made it new, so anything else there is not ours.
    if (!renamed && entryKindOf(partial.c_str()) == EntryKind::REGULAR_FILE) std::remove(partial.c_str());
    if (renamed) return {ReplaceOutcome::REPLACED, Status()};
    return {written ? ReplaceOutcome::NOT_RENAMED : ReplaceOutcome::NOT_WRITTEN, std::move(renamed)};
}
