#include "tool/OutputFile.h"

#include <cstdio>
#include <string>

#include "system/FileSystem.h"
#include "system/InterruptCleanup.h"

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr unsigned NO_MODE = ~0u;

// The file to replace: `name`, or the file a link there names. Empty when
// the name is taken by something that must not be replaced. `mode` is the
// existing file's permission bits, to carry over.
std::string replacementTarget(const std::string& name, unsigned& mode)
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

}  // namespace

bool replaceFile(const std::string& name, const std::function<bool(FileWriter&)>& write)
{
    unsigned mode;
    const std::string target = replacementTarget(name, mode);
    if (target.empty()) return false;

    // A name of this process's own beside the target, so runs side by side
    // never share one.
    FileWriter writer;
    std::string partial;
    RemoveOnInterrupt removeIfInterrupted;
    bool created = false;
    for (int attempt = 0; attempt < 100 && !created; ++attempt) {
        partial = target + "." + std::to_string(processId()) + (attempt ? "-" + std::to_string(attempt) : "") + ".partial";
        removeIfInterrupted.watch(partial);
        created = writer.create(partial.c_str());
        if (created) break;
        removeIfInterrupted.keep();
        // A name left by an earlier process of the same number is passed
        // over; any other failure means no file can be made there.
        if (entryKindOf(partial.c_str()) == EntryKind::MISSING) return false;
    }
    if (!created) return false;

    bool ok = write(writer);
    ok = writer.finish() && ok;  // a failed writer removes its file
#ifndef _WIN32
    if (ok && mode != NO_MODE) ok = chmod(partial.c_str(), mode) == 0;
#endif
    if (ok) ok = renameOver(partial.c_str(), target.c_str());
    if (!ok && entryKindOf(partial.c_str()) == EntryKind::REGULAR_FILE) std::remove(partial.c_str());
    return ok;
}
