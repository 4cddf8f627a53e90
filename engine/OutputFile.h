// Writing an output so that the name holds either what it held
// before or the whole new file, never part of one (system/ReplaceFile.h,
// with a name of this process's own for the partial file, so runs side by
// side never share one); or, for the name "-", to standard output.
#pragma once

#include <functional>
#include <string>

#include "system/FileBytes.h"
#include "system/Status.h"

// The output name that means standard output (-o -).
constexpr const char* STANDARD_OUTPUT_NAME = "-";

// Writes the file's bytes through `write` under `name`: `write` says why
// when it could not make them all (a failure of the writer's own is the
// writer's status). A link at `name` is followed to the regular file it
// names, which is replaced (the link stays); a name that is a directory, a
// device, a dangling link, a descriptor link such as /dev/stdout or a file
// this process may not write is refused. While the new file is being
// written it is removed if the run is interrupted. On failure the name
// holds what it held before, and the status says why, for
// "<name>: <reason>".
//
// Under STANDARD_OUTPUT_NAME the bytes go to standard output as they are
// made: a failure part-way leaves what was written there.
Status writeOutputFile(const std::string& name, const std::function<Status(FileWriter&)>& write);
