// One height map in, one 3Dc DDS out: the normal map's X and Y channels each
// go through the external DXT5 compressor in the alpha bytes of a temporary
// file, and the alpha blocks of both results are paired into 3Dc blocks.
//
// Success means the output is there, complete. Nothing is written through a
// link planted at a temporary name; an interrupted run removes what it made;
// the output replaces the old one only once it is whole.
#pragma once

#include <string>

#include "tool/ChannelBytes.h"
#include "image/Image.h"

// Where the temporary channel files go.
enum TemporaryPlace {
    // The current folder, under fixed names; runs there take turns with them
    // (TemporaryFilesLock), and a missing compressor leaves them to look at.
    CURRENT_FOLDER,
    // A private folder of this run's own, removed at the end whatever happens.
    PRIVATE_FOLDER,
};

struct ConversionSettings {
    TemporaryPlace place = CURRENT_FOLDER;
    NormalMapSettings normals;  // edges, green direction, strength
    BlockOrder order = Y_FIRST;
    int compressorThreads = 0;  // 0: the compressor's own choice
    bool quiet = false;         // failures only, no progress messages
};

// Prints what it does and why it failed. True when `outputName` holds the new file.
bool convertHeightMap(const std::string& inputName, const std::string& outputName,
                      const ConversionSettings& settings);

// The default output name: the input name less its extension, followed by "3Dc.dds".
std::string outputNameFor(const std::string& inputName);
