#include "system/DescriptorLinks.h"

#ifdef __linux__

#include <cstdlib>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace {

// As the system's own limit on links followed in one lookup.
constexpr int MOST_LINKS_FOLLOWED = 40;
constexpr size_t LONGEST_LINK_TEXT = 1 << 16;

bool onProcFileSystem(const std::string& folder)
{
    struct statfs system;
    return statfs(folder.empty() ? "/" : folder.c_str(), &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

// What a link in `folder` (absolute, free of links; "" is the root) is: a
// link anywhere in /proc below its top is a process's.
ProcessLink linkKindIn(const std::string& folder)
{
    if (folder.empty() || !onProcFileSystem(folder)) return ProcessLink::NONE;
    const size_t slash = folder.rfind('/');
    if (!onProcFileSystem(folder.substr(0, slash))) return ProcessLink::NONE;  // /proc/self, /proc/thread-self
    return folder.compare(slash + 1, std::string::npos, "fd") == 0 ? ProcessLink::DESCRIPTOR : ProcessLink::OTHER;
}

// Pushes the parts of `path` so that the first comes off the back first.
void pushParts(const std::string& path, std::vector<std::string>& pending)
{
    size_t end = path.size();
    while (end > 0) {
        const size_t slash = path.rfind('/', end - 1);
        const size_t start = slash == std::string::npos ? 0 : slash + 1;
        if (end > start) pending.push_back(path.substr(start, end - start));
        if (slash == std::string::npos) break;
        end = slash;
    }
}

// What the link says; empty when it cannot be read. Links in /proc tell
// no size, so the buffer grows until the text fits.
std::string linkText(const std::string& link, const struct stat& status)
{
    std::vector<char> text(size_t(status.st_size) + 256);
    for (;;) {
        const ssize_t length = readlink(link.c_str(), text.data(), text.size());
        if (length < 0) return std::string();
        if (size_t(length) < text.size()) return std::string(text.data(), size_t(length));
        if (text.size() > LONGEST_LINK_TEXT) return std::string();
        text.resize(text.size() * 2);
    }
}

}  // namespace

// Resolves the name part by part, as the system would, and looks at the
// folder of every link it meets: realpath alone would pass straight
// through /dev/stdout to the file standard output is redirected to.
ProcessLink processLinkOn(const std::string& name)
{
    if (name.empty()) return ProcessLink::NONE;
    std::string resolved;  // absolute, free of links; "" is the root
    if (name[0] != '/') {
        char* current = getcwd(nullptr, 0);
        if (!current) return ProcessLink::NONE;
        resolved = current;
        std::free(current);
        if (resolved == "/") resolved.clear();
    }
    std::vector<std::string> pending;
    pushParts(name, pending);
    int linksFollowed = 0;
    while (!pending.empty()) {
        const std::string part = pending.back();
        pending.pop_back();
        if (part == ".") continue;
        if (part == "..") {
            resolved.erase(resolved.empty() ? 0 : resolved.rfind('/'));
            continue;
        }
        const std::string path = resolved + "/" + part;
        struct stat status;
        if (lstat(path.c_str(), &status) != 0) return ProcessLink::NONE;  // nothing further to follow
        if (!S_ISLNK(status.st_mode)) {
            resolved = path;
            continue;
        }
        if (const ProcessLink kind = linkKindIn(resolved); kind != ProcessLink::NONE) return kind;
        if (++linksFollowed > MOST_LINKS_FOLLOWED) return ProcessLink::NONE;  // a loop, which opening refuses anyway
        const std::string text = linkText(path, status);
        if (text.empty()) return ProcessLink::NONE;
        if (text[0] == '/') resolved.clear();
        pushParts(text, pending);
    }
    return ProcessLink::NONE;
}

#else

// Elsewhere /dev/fd/N and /dev/stdout are devices, which are refused as such.
ProcessLink processLinkOn(const std::string&) { return ProcessLink::NONE; }

#endif
