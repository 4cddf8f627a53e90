// TGA files: not read or written yet.
#include "../Image.h"

bool Image::loadTGA(const char*, bool, bool) { return false; }

bool Image::saveTGA(const char*, bool) const { return false; }
