/*
 * Splits paths, finds how long a name a folder takes, and shortens a borrowed name to leave room
 * for its suffix.
 */
#include "system/NameLength.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

// What the common file systems take, and Windows' limit (in UTF-16 units,
// so never fewer bytes of an ANSI name).
constexpr size_t USUAL_NAME_MAX = 255;

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

PathParts splitPath(const std::string& path)
{
#ifdef _WIN32
    const size_t cut = path.find_last_of("\\/:");
#else
    const size_t cut = path.rfind('/');
#endif
    if (cut == std::string::npos) return {std::string(), path};
    return {path.substr(0, cut + 1), path.substr(cut + 1)};
}

size_t longestNameIn(const std::string& folder)
{
#ifdef _WIN32
    (void)folder;
    return USUAL_NAME_MAX;
#else
    const long limit = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    // pathconf gives -1 for an error and for no fixed limit alike; both fall back to 255.
    return limit > 0 ? size_t(limit) : USUAL_NAME_MAX;
#endif
}

std::string nameWithin(const std::string& borrowed, const std::string& unique, size_t limit)
{
    if (borrowed.size() + unique.size() <= limit) return borrowed + unique;
    // borrowed[kept] is the first byte dropped: while it continues a character, the cut moves
    // back. With limit 10 and an 8-byte unique, kept starts at 2.
    size_t kept = limit > unique.size() ? limit - unique.size() : 0;
    while (kept > 0 && isContinuationByte(borrowed[kept])) --kept;
    return borrowed.substr(0, kept) + unique;
}
