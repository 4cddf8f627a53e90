// What the readers should make of each corpus file: load it, refuse it, or
// either, from what its header holds and what its suite says it is, with the
// files that go against the rule listed one by one, each with its reason.
#pragma once

#include <string>

#include "CorpusIndex.h"

enum class Outcome { Loads, Refused, Either };

struct Expectation {
    Outcome outcome;
    std::string why;  // the reason, for exceptions and for test messages
};

Expectation expectationFor(const CorpusEntry& entry);

// Whether the reader is meant to give exactly the pixels of the entry's
// reference decode (an 8-bit PNG without gamma, uncompressed or run-length
// TGA of 8, 24 or 32 bits, the BMP, PCX and DDS layouts read byte for byte).
bool promisesReferencePixels(const CorpusEntry& entry);

// The non-interlaced PngSuite twin of an interlaced or split-data PngSuite
// file, which must load to the same bytes; "" when there is none.
std::string pngSuiteTwin(const CorpusEntry& entry);
