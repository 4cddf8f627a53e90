// Fuzz inputs reach the readers as files: each process writes its input to
// its own file in /dev/shm (memory-backed), named with the wanted extension.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

inline std::string scratchName(const char* role, const char* extension)
{
    return "/dev/shm/bumpweld-fuzz-" + std::string(role) + "-" + std::to_string(getpid()) + extension;
}

inline bool writeScratch(const std::string& name, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(name.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}
