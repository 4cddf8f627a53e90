/*
 * Cuts a command line into words in one pass over its characters, dropping the quotes themselves.
 */
#include "tool/CommandLine.h"

std::vector<std::string> splitCommandLine(const char* commandLine)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (const char* p = commandLine; *p; ++p) {
        const char c = *p;
        if (c == '"') {
            quoted = !quoted;
            // Set by the quote itself, so "" yields an empty word; a"b c"d gives the single word
            // ab cd.
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}
