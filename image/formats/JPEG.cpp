// JPEG files: not read or written yet.
#include "../Image.h"

bool Image::loadJPEG(const char*, bool, bool) { return false; }

bool Image::saveJPEG(const char*, bool, int) const { return false; }
