// Clean-up for writers that fail part-way.
#pragma once

#include <cstdio>
#include <sys/stat.h>

// Removes the file a failed writer leaves behind, so no damaged image stays
// on disk; only a regular file, since an output named like /dev/full or
// /dev/stdout is a device that must survive the failure.
inline void removePartialFile(const char* fileName)
{
    struct stat status;
    if (stat(fileName, &status) == 0 && S_ISREG(status.st_mode)) std::remove(fileName);
}
