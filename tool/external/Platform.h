// The services the tool needs from the operating system to run its compressor.
#pragma once

#include <string>
#include <vector>

#include "system/Status.h"

enum class CommandOutcome {
    NOT_STARTED,  // no program of that name could be started
    SUCCEEDED,    // started and ended with status 0
    FAILED,       // started, but ended with another status or by a signal
};

// Starts the program `words[0]` with the argument vector `words` as a child
// process that shares the console and environment, and waits for it to end,
// without a time limit. The child runs in `workingFolder`, or in the tool's
// current directory when that is null. A name without a folder is looked
// for in the install's private program folder (libexec/bumpweld beside the
// executable's bin), beside the running executable, then in the absolute
// folders on PATH (never in the current directory: empty, "." and other
// relative entries are passed over); a name with a folder is taken from the
// current directory. Every candidate is an absolute name, so the child's
// working folder does not change which program starts. A candidate that
// cannot be started does not hide the next one. When it FAILED, `failure`
// (if given) says how it ended: its status or signal.
CommandOutcome runCommand(const std::vector<std::string>& words, const char* workingFolder = nullptr,
                          Status* failure = nullptr);

// From now on the commands runCommand starts write their standard output
// to standard error: this process's standard output carries an output's
// bytes (-o -), which a command's words would only damage.
void keepCommandsOffStandardOutput();

// The file runCommand would start for a program name; empty when there is none.
std::string findProgram(const char* name);

// Where runCommand looks for a name without a folder, in order, for the
// help text: "in bumpweld's ../libexec/bumpweld, then beside bumpweld,
// then on PATH" where an install has a folder of its own.
std::string programSearchOrder();

#ifdef _WIN32
// The running executable's full name; empty if Windows will not say.
// (Elsewhere tool/external/ExecutableFolder.h finds its folder.)
std::string thisExecutable();
#endif

// Ends the child that runCommand is waiting for, if any, and waits until it
// has gone. Safe to call from a signal handler.
void endRunningChild();

// Deletes a file by name, never a directory; true when it is gone.
bool deleteFile(const char* fileName);
