// PNG files: not read or written yet.
#include "../Image.h"

bool Image::loadPNG(const char*, bool, bool) { return false; }

bool Image::savePNG(const char*, bool) const { return false; }
