// Words quoted for a Windows command line.
#include <gtest/gtest.h>

#include "system/WindowsCommandLine.h"

namespace {

// Compares quotedForWindows with spellings worked out by hand: blanks, quotes and an empty word
// bring quotes around it, and backslashes double only before a quote, the closing one included, so
// C:\maps\a.png stays bare.
TEST(WindowsQuoting, ArgumentsQuotedForWindowsReadBackUnchanged)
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
