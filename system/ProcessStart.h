// What every program does before anything else, so that surroundings a
// daemon or a script may leave (closed standard streams, a file-size
// limit) cannot damage or end a run.
#pragma once

// Opens each of standard input, output and error that is closed on the
// null device, so no file the program opens takes its number and receives
// messages meant for it (on Windows: a missing standard handle, or a CRT
// stream without a descriptor). And ignores SIGXFSZ, so a write beyond a
// file-size limit (ulimit -f) fails with a reason that the writer reports
// instead of ending the run and leaving its partial files.
void prepareProcess();
