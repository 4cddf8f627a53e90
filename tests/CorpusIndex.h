// The public conformance corpus beside the checkout: its index of files, with
// what each file's header says and what its own suite says it is, and where
// a reference decode of a file lies.
#pragma once

#include <string>
#include <vector>

struct CorpusEntry {
    std::string path;           // relative to the corpus folder
    std::string format;         // bmp, dds, jpeg, pcx, png, tga
    std::string description;    // parsed from the header
    int width = 0, height = 0;  // from the header; 0 when unknown
    std::string sourceSays;     // valid, questionable, invalid, malformed, truncated, unsupported, reference, ...
};

// The corpus folder, or "" when it is not there.
std::string corpusRoot();

// Why a test of the corpus skips itself without it: where it was looked
// for and what it is.
std::string corpusMissing();

// Every entry of INDEX.tsv, in its order; empty without a corpus.
const std::vector<CorpusEntry>& corpusEntries();

// The reference decode (a PNG file) of an entry, or "" when there is none.
std::string referenceDecodeFor(const CorpusEntry& entry);
