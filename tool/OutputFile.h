// Writing the tool's output so that the name holds either what it held
// before or the whole new file, never part of one (system/ReplaceFile.h,
// with a name of this process's own for the partial file, so runs side by
// side never share one).
#pragma once

#include <functional>
#include <string>

#include "image/FileBytes.h"

// Writes the file's bytes through `write` under `name`: `write` returns
// false when it could not make them all. A link at `name` is followed
// to the regular file it names, which is replaced (the link stays); a name
// that is a directory, a device, a dangling link or a file this process may
// not write is refused. While the new file is being written it is removed
// if the run is interrupted. False when nothing was changed; the name then
// holds what it held before.
bool replaceFile(const std::string& name, const std::function<bool(FileWriter&)>& write);
