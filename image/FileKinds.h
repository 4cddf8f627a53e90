// The kinds of image file the loader reads and the record is saved as, from
// the one table that picks a reader and a writer by the file's extension
// (FILE_KINDS in image/formats/ImageFiles.cpp), in the table's order.
#pragma once

#include <string>
#include <vector>

// The extensions, with their dots, that pick one reader (or one writer);
// the first is the one the kind goes by: {".jpg", ".jpeg"}.
struct ImageFileKind {
    std::vector<std::string> extensions;
};

std::vector<ImageFileKind> readableFileKinds();
std::vector<ImageFileKind> writableFileKinds();
