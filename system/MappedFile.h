// A file's bytes mapped read-only into memory, with every page brought in
// at once: a file still in the system's cache is then there without a copy
// and without a page fault per page. Where the system has no such mapping
// (Windows builds), open() says no and callers read the file instead.
#pragma once

#include <cstddef>
#include <cstdint>

class MappedFile {
public:
    MappedFile() = default;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile() { close(); }

    // False, mapping nothing, when the file cannot be opened or mapped, or is empty.
    bool open(const char* fileName);
    void close();

    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};
