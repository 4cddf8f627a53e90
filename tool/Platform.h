// The two services the tool needs from the operating system.
#pragma once

// Starts the command line as a child process that shares the console,
// current directory and environment, and waits for it to end. Prints
// "Couldn't run" and returns false only when the child cannot be started;
// how the child ends is not examined.
bool runCommand(const char* commandLine);

// Deletes a file by name; true when it is gone.
bool deleteFile(const char* fileName);
