/*
 * Tests for a terminal before it changes anything, so a false return leaves signals and standard
 * output as they were.
 */
#include "tool/StandardOutput.h"

#include "tool/external/Platform.h"

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#else
#include <csignal>
#include <unistd.h>
#endif

bool claimStandardOutput()
{
    if (isatty(1)) return false;
#ifndef _WIN32
    std::signal(SIGPIPE, SIG_IGN);
#endif
    keepCommandsOffStandardOutput();
    return true;
}
