// Partial files that a process ended outright (SIGKILL, a crash of the
// machine) leaves beside an output: "<output>.<process>.partial" or
// "<output>.<process>-<n>.partial" of a process that no longer runs. No
// interruption handler ran to remove them, so the next run that writes
// the output does.
#pragma once

#include <string>

// Removes the partial files of `output` that processes which have ended
// left. Never a running process's (this one's included), never a name of
// any other shape (nor one cut short for a long output name), never
// anything but a regular file. Each folder is read once in a process.
void removeAbandonedPartials(const std::string& output);
