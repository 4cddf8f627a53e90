// File names a folder takes: a name made from another (a partial file
// beside an output) must fit wherever the name it is made from fits.
#pragma once

#include <cstddef>
#include <string>

// A path split at its last folder separator: `folder` keeps the separator
// ("maps/"), or is empty for a bare name.
struct PathParts {
    std::string folder, file;
};
PathParts splitPath(const std::string& path);

// The longest name, in bytes, that the folder `folder` (as splitPath gives
// it) takes: its NAME_MAX where the system tells, else 255.
size_t longestNameIn(const std::string& folder);

// `borrowed` followed by `unique`, cut to at most `limit` bytes: `unique`
// stays whole and `borrowed` loses its end, never in the middle of a UTF-8
// character.
std::string nameWithin(const std::string& borrowed, const std::string& unique, size_t limit);
