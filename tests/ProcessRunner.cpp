#include "ProcessRunner.h"

#include <cstdlib>
#include <sys/wait.h>

#include "TempDir.h"

std::string shellQuote(const std::string& word)
{
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

RunResult runIn(const std::string& directory, const std::string& command)
{
    TempDir capture;
    const std::string out = capture.file("out"), err = capture.file("err");
    const std::string line = "cd " + shellQuote(directory) + " && (" + command + ") >" + shellQuote(out) +
                             " 2>" + shellQuote(err) + " </dev/null";
    const int status = std::system(line.c_str());
    RunResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readAll(out);
    result.err = readAll(err);
    return result;
}
