// What the readers should make of each corpus file: load it, refuse it, or
// either, from what its header holds and what its suite says it is, with the
// files that go against the rule listed one by one, each with its reason.
#pragma once

#include <string>

#include "tests/CorpusIndex.h"

enum class Outcome { Loads, Refused, Either };

// What a refusal must say: the file's kind is not supported (or it is too
// large), the file is damaged (or too large), or either.
enum class Refusal { Unsupported, Damaged, Any };

struct Expectation {
    Outcome outcome;
    std::string why;  // the reason, for exceptions and for test messages
    Refusal refusal = Refusal::Any;
};

Expectation expectationFor(const CorpusEntry& entry);

// Whether the reader is meant to give the pixels of the entry's reference
// decode (an 8-bit PNG without gamma, uncompressed or run-length TGA of 8,
// 24 or 32 bits, the BMP and PCX layouts read, every DDS layout read).
bool promisesReferencePixels(const CorpusEntry& entry);

// How far a channel may be from the reference: 0 where both read the same
// bytes, more where decoders may round interpolated block colours differently.
int referenceTolerance(const CorpusEntry& entry);

// The non-interlaced PngSuite twin of an interlaced or split-data PngSuite
// file, which must load to the same bytes; "" when there is none.
std::string pngSuiteTwin(const CorpusEntry& entry);
