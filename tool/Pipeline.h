// The whole run of the tool, from the command line to the 3Dc file.
#pragma once

// Returns the exit status: 0, or -1 on failure.
int runBumpweld(int argc, char** argv);
