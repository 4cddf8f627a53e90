// Splitting a command line into words as Windows programs do: blanks separate
// words, double quotes group blanks into one word.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> splitCommandLine(const char* commandLine);
