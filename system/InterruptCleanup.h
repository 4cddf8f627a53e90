// Leaving nothing behind when a run is interrupted (Ctrl+C, SIGINT, SIGTERM,
// SIGHUP; Ctrl+C, Ctrl+Break and closing the console on Windows): the files
// a process has made but not finished are removed and the process ends with
// the signal, or with STATUS_CONTROL_C_EXIT on Windows.
#pragma once

// Installs the handlers, once. `beforeRemoving`, when given, runs first from
// the handler (it must be async-signal-safe): the tool ends its compressor
// there, so no child can rewrite a file once it has been removed. Signals
// that were ignored when the process started stay ignored.
void installInterruptCleanup(void (*beforeRemoving)() = nullptr);

// The files to remove if an interruption comes now. Each slot holds one
// name; names longer than the system takes for a path are not held.
constexpr int CLEANUP_SLOTS = 7;
void removeOnInterrupt(int slot, const char* name);
// A folder is removed after every file, and only if that left it empty.
void removeFolderOnInterrupt(int slot, const char* name);
void keepOnInterrupt(int slot);
