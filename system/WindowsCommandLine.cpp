#include "system/WindowsCommandLine.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string quotedForWindows(const std::string& word)
{
    if (!word.empty() && word.find_first_of(" \t\n\v\"") == std::string::npos) return word;
    // Backslashes count only before a quote: there they are doubled, and
    // the quote itself escaped.
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (const char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') quoted.append(backslashes * 2 + 1, '\\');
        else quoted.append(backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

std::string windowsCommandLine(const std::vector<std::string>& words)
{
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty()) line += ' ';
        line += quotedForWindows(word);
    }
    return line;
}

std::vector<std::string> splitWindowsCommandLine(const char* commandLine)
{
    std::vector<std::string> words;
    const char* p = commandLine;

    // The program's name: quotes group and are dropped, nothing is escaped.
    std::string name;
    bool quoted = false;
    for (; *p && (quoted || !isBlank(*p)); ++p) {
        if (*p == '"') quoted = !quoted;
        else name += *p;
    }
    words.push_back(name);

    for (;;) {
        while (isBlank(*p)) ++p;
        if (!*p) break;
        std::string word;
        quoted = false;
        for (;;) {
            size_t backslashes = 0;
            while (*p == '\\') {
                ++backslashes;
                ++p;
            }
            bool literal = true;
            if (*p == '"') {
                // 2n backslashes and a quote: n backslashes, and the quote
                // opens or closes a quoted part, where "" is one quote;
                // 2n + 1 and a quote: n backslashes and the quote itself.
                if (backslashes % 2 == 0) {
                    if (quoted && p[1] == '"') ++p;
                    else {
                        literal = false;
                        quoted = !quoted;
                    }
                }
                backslashes /= 2;
            }
            word.append(backslashes, '\\');
            if (!*p || (!quoted && isBlank(*p))) break;
            if (literal) word += *p;
            ++p;
        }
        words.push_back(word);
    }
    return words;
}
