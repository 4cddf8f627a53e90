// BMP files: not read or written yet.
#include "../Image.h"

bool Image::loadBMP(const char*, bool, bool) { return false; }

bool Image::saveBMP(const char*, bool) const { return false; }
