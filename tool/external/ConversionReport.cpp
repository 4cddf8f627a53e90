/*
 * Writes conversion messages to the console and words a failed result. reportFailure chooses the
 * text by the step that failed and sends it through whichever report it is given, the message
 * before the reason.
 */
#include "tool/external/ConversionReport.h"

#include <cstdio>

void ConsoleReport::message(const std::string& text) { std::fputs(text.c_str(), stdout); }

void ConsoleReport::reason(const std::string& text)
{
    std::fflush(stdout);  // the reason follows the message on a shared console
    std::fputs(text.c_str(), stderr);
}

void reportFailure(const ConversionResult& result, HeightSource height, ConversionReport& report)
{
    const std::string& file = result.file();
    switch (result.step()) {
    // With no failed step nothing is printed.
    case ConversionStep::NONE: return;
    case ConversionStep::READING: {
        report.message("Couldn't open \"" + file + "\"\n");
        // Only a missing channel adds the --height choice, directly after the fragment, hence the
        // leading space.
        const std::string asked = result.kind() == FailureKind::MISSING_CHANNEL
                                      ? std::string(" for --height ") + heightSourceName(height)
                                      : std::string();
        report.reason(result.fragment() + asked + "\n");
        return;
    }
    // Here the reason is part of the message line, so nothing goes to reason().
    case ConversionStep::NAMING: report.message("Couldn't use \"" + file + "\": " + result.reason() + "\n"); return;
    case ConversionStep::DERIVING:
        report.message("Couldn't convert \"" + file + "\" to a normal map\n");
        report.reason(result.fragment() + "\n");
        return;
    case ConversionStep::WRITING:
        report.message("Couldn't write \"" + file + "\"\n");
        report.reason(result.fragment() + "\n");
        return;
    }
}
