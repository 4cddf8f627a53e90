/*
 * Runs shell text for tests in two ways. runIn blocks until the command ends and returns its exit
 * code with both output streams, which pass through files in a temporary directory. startIn forks
 * and returns at once, and its process id goes to waitForStatus, which reaps the child.
 */
#include "tests/ProcessRunner.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/TempDir.h"

std::string shellQuote(const std::string& word)
{
    std::string quoted = "'";
    // A single quote cannot be escaped inside single quotes, so each one closes the string, adds
    // an escaped quote and reopens it: a'b becomes 'a'\''b'.
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

RunResult runIn(const std::string& directory, const std::string& command)
{
    TempDir capture;
    const std::string out = capture.file("out"), err = capture.file("err");
    // The parentheses make the redirections cover a whole list such as "a; b", not just its last
    // command.
    const std::string line = "cd " + shellQuote(directory) + " && (" + command + ") >" + shellQuote(out) + " 2>" +
                             shellQuote(err) + " </dev/null";
    const int status = std::system(line.c_str());
    RunResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readAll(out);
    result.err = readAll(err);
    return result;
}

int startIn(const std::string& directory, const std::string& command)
{
    const std::string line = "cd " + shellQuote(directory) + " && " + command;
    const pid_t pid = fork();
    if (pid == 0) {
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, 0);
        dup2(devNull, 1);
        dup2(devNull, 2);
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails; _exit keeps the child from running the exit handlers and
        // flushing the stdio buffers it copied from the parent.
        _exit(127);
    }
    return int(pid);
}

int waitForStatus(int pid)
{
    int status = 0;
    while (waitpid(pid_t(pid), &status, 0) < 0 && errno == EINTR) {}
    return status;
}
