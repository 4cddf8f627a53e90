#include "tool/external/ExecutableFolder.h"

#ifndef _WIN32

#include <climits>
#include <cstdlib>
#include <unistd.h>
#include <vector>

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string executableFolder(const char* selfLink, const char* startedAs)
{
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = readlink(selfLink, buffer.data(), buffer.size());
        if (length < 0) break;
        if (size_t(length) < buffer.size()) return folderOf(std::string(buffer.data(), size_t(length)));
        buffer.resize(buffer.size() * 2);
    }
    if (!startedAs) return std::string();
    // realpath takes a relative name from the current folder and resolves
    // each link on the way, as /proc/self/exe would have.
    char resolved[PATH_MAX];
    return realpath(startedAs, resolved) ? folderOf(resolved) : std::string();
}

#endif
