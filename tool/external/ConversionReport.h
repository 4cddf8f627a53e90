// Where a conversion's messages go: the console as they come, or kept for
// a batch to print each file's together. Both routes print through it, the
// one in this process and the one through the compressor, with the words
// each failure has always had.
#pragma once

#include <string>

#include "engine/ConversionResult.h"
#include "image/HeightSource.h"

class ConversionReport {
public:
    virtual ~ConversionReport() = default;
    // Progress and failures, for standard output.
    virtual void message(const std::string& text) = 0;
    // The reason after a failure's message, for standard error.
    virtual void reason(const std::string& text) = 0;
};

class ConsoleReport : public ConversionReport {
public:
    void message(const std::string& text) override;
    void reason(const std::string& text) override;
};

// Prints a failed conversion's message and its reason: "Couldn't open ...",
// "Couldn't use ...", "Couldn't convert ... to a normal map" or "Couldn't
// write ..." by the step that failed. `height` names the channel asked for
// when the input lacks it.
void reportFailure(const ConversionResult& result, HeightSource height, ConversionReport& report);
