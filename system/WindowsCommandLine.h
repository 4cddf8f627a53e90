// A Windows program gets one command line, which its C runtime splits into
// words. The quoting and the splitting live side by side, on one set of
// rules (those of the Microsoft C runtime), so each reads back what the
// other wrote.
#pragma once

#include <string>
#include <vector>

// One word, quoted where it needs to be: the runtime reads it back unchanged.
std::string quotedForWindows(const std::string& word);

// The words joined into one command line, each quoted as needed.
std::string windowsCommandLine(const std::vector<std::string>& words);

// The words the runtime makes of a command line. The first is the program's
// name, which follows simpler rules: double quotes group, backslashes are
// plain characters.
std::vector<std::string> splitWindowsCommandLine(const char* commandLine);
