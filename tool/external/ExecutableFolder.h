// Where the running executable lies, on systems other than Windows (where
// GetModuleFileName says).
#pragma once

#include <string>

// The folder of the running executable as an absolute name with links
// resolved: read from the link `selfLink` (/proc/self/exe) where it can be
// read; without /proc (some containers and chroots), worked out from the
// name the program was started by (`startedAs`, AT_EXECFN), which a
// relative name gives from the current folder, one the tool never leaves.
// Empty when neither works: no such name, or one longer than the system
// takes for a path.
std::string executableFolder(const char* selfLink, const char* startedAs);

// The folder part of `path`: "." when it has none.
std::string folderOf(const std::string& path);
