// Writing the preview's picture as the tool writes its outputs
// (system/ReplaceFile.h): the name holds the old picture or the whole new
// one, never part of one, and never the input's bytes replaced.
#pragma once

#include <string>

#include "image/Image.h"
#include "system/Status.h"

// Writes `picture` under `name`, by the writer its extension picks. Refused,
// with nothing touched: a name no writer takes, the input itself (through
// a link or a hard link too), a folder, a device, a read-only file. On
// failure the status says why, for "<name>: <reason>".
Status writePicture(const Image& picture, const std::string& name, const std::string& input, int jpegQuality);
