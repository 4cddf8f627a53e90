// Quoting words into one Windows command line and splitting one back, by
// the Microsoft C runtime's rules; on every platform.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/WindowsCommandLine.h"

namespace {

using Words = std::vector<std::string>;

// Words that need every rule: blanks, quotes, backslashes alone, before a
// quote and at the end, and nothing at all.
const Words HOSTILE_WORDS = {
    "plain",
    "",
    "two words",
    "tab\there",
    "\t",
    " leading and trailing ",
    "say \"hi\"",
    "\"",
    "\"\"",
    "ends in a quote\"",
    "\\",
    "trailing\\",
    "C:\\my maps\\",
    "C:\\maps\\a.png",
    "a\\\"b",
    "\\\\\"",
    "two\\\\ backslashes",
    "\\\\server\\share\\",
    "mixed \\\" and \\\\\" and \\",
    "line\nbreak\v",
};

TEST(WindowsCommandLine, EveryHostileWordReadsBackUnchanged)
{
    for (const std::string& word : HOSTILE_WORDS) {
        const std::string line = windowsCommandLine({"program.exe", word});
        EXPECT_EQ(splitWindowsCommandLine(line.c_str()), Words({"program.exe", word})) << line;
    }
    Words all = {"C:\\Program Files\\Bumpweld\\Bumpweld.exe"};
    all.insert(all.end(), HOSTILE_WORDS.begin(), HOSTILE_WORDS.end());
    const std::string line = windowsCommandLine(all);
    EXPECT_EQ(splitWindowsCommandLine(line.c_str()), all) << line;
}

// The runtime's own rules, as Microsoft documents them, so quoting and
// splitting cannot agree on a wrong reading.
TEST(WindowsCommandLine, SplitsAsTheMicrosoftRuntimeDoes)
{
    const struct {
        const char* line;
        Words words;
    } cases[] = {
        {"p \"abc\" d e", {"p", "abc", "d", "e"}},
        {"p a\\\\b d\"e f\"g h", {"p", "a\\\\b", "de fg", "h"}},
        {"p a\\\\\\\"b c d", {"p", "a\\\"b", "c", "d"}},
        {"p a\\\\\\\\\"b c\" d e", {"p", "a\\\\b c", "d", "e"}},
        {"p a\"b\"\" c d", {"p", "ab\" c d"}},
        {"p \"\" \t x  ", {"p", "", "x"}},
        {"p a\\b\\ c", {"p", "a\\b\\", "c"}},
        // The program's name: quotes group, backslashes are plain.
        {"\"C:\\Program Files\\x.exe\" y", {"C:\\Program Files\\x.exe", "y"}},
        {"C:\\dir\\\"x y\".exe z", {"C:\\dir\\x y.exe", "z"}},
    };
    for (const auto& c : cases) EXPECT_EQ(splitWindowsCommandLine(c.line), c.words) << c.line;
}

TEST(WindowsCommandLine, QuotesOnlyWhatNeedsIt)
{
    EXPECT_EQ(windowsCommandLine({"texconv.exe", "-f", "DXT5", "-mf", "BOX", "-nologo", "TempChannelX.dds"}),
              "texconv.exe -f DXT5 -mf BOX -nologo TempChannelX.dds");
    EXPECT_EQ(windowsCommandLine({"p", "", "a b", "C:\\x\\"}), "p \"\" \"a b\" C:\\x\\");
}

// A word is quoted only when it must be, so a plain command line reads as typed.
TEST(WindowsCommandLine, QuotesAWordOnlyWhereItMust)
{
    const struct {
        const char* word;
        const char* quoted;
    } cases[] = {
        {"plain", "plain"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"C:\\maps\\a.png", "C:\\maps\\a.png"},
        {"C:\\my maps\\", "\"C:\\my maps\\\\\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
    };
    for (const auto& c : cases) EXPECT_EQ(quotedForWindows(c.word), c.quoted) << c.word;
}

}  // namespace
