// PCX files: not read or written yet.
#include "../Image.h"

bool Image::loadPCX(const char*, bool, bool) { return false; }

bool Image::savePCX(const char*, bool) const { return false; }
