// Standard output as the place an output's bytes go (-o -).
#pragma once

// Readies standard output for an output's bytes; false when it is a
// terminal, which they would only garble. From then on a reader that goes
// away makes a write fail with a reason instead of ending the run, and the
// compressor's standard output goes to standard error.
bool claimStandardOutput();
