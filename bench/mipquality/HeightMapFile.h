// A height map read as the tool reads one: grey stays as it is (16-bit grey
// keeps every bit), colour becomes the 8-bit grey the tool makes of it.
#pragma once

#include <string>

#include "image/Image.h"

// Level 0 as FORMAT_I8 or FORMAT_I16, or false with `error` saying why.
bool loadHeights(const char* fileName, Image& heights, std::string& error);
