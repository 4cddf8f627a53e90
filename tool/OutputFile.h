// Writing a finished file so that the name holds either what it held before
// or the whole new file, never part of one: the bytes go to a new file
// beside it, which is renamed over the name once complete.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>

struct ByteRun {
    const void* data;
    size_t size;
};

// Writes the runs back to back under `name`. A link at `name` is followed
// to the regular file it names, which is replaced (the link stays); a name
// that is a directory, a device, a dangling link or a file this process may
// not write is refused. While the new file is being written it is removed
// if the run is interrupted (`cleanupSlot`). False when nothing was
// changed; the name then holds what it held before.
bool replaceFile(const std::string& name, std::initializer_list<ByteRun> runs, int cleanupSlot);
