// Whole-file reading and checked file writing for the readers and writers
// that do their own parsing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "system/ByteSink.h"
#include "system/HugePages.h"
#include "system/Status.h"

// A whole file's bytes, in storage that large files get in huge pages.
using FileByteBuffer = std::vector<uint8_t, LargeAllocator<uint8_t>>;

// CANNOT_OPEN also covers a file that cannot be read to its end.
enum class FileRead { READ, CANNOT_OPEN, TOO_LARGE, OUT_OF_MEMORY };

// Reads the whole file; anything but READ leaves `bytes` empty. Tests true
// only when the file was read.
class FileReadResult {
public:
    FileReadResult(FileRead outcome) : outcome_(outcome) {}
    operator FileRead() const { return outcome_; }
    explicit operator bool() const { return outcome_ == FileRead::READ; }

private:
    FileRead outcome_;
};
FileReadResult readFileBytes(const char* fileName, FileByteBuffer& bytes);

// A file read in two steps: its first bytes, which say whether the rest is
// worth holding, then, if it is, the whole file. Both come from the one
// open file, so the head is the whole file's start.
class FileInTwoReads {
public:
    FileInTwoReads() = default;
    ~FileInTwoReads();
    FileInTwoReads(const FileInTwoReads&) = delete;
    FileInTwoReads& operator=(const FileInTwoReads&) = delete;

    // Opens the file and reads its first `headBytes` (all of a shorter one).
    FileReadResult open(const char* fileName, size_t headBytes);
    const uint8_t* head() const { return head_.data(); }
    size_t headSize() const { return head_.size(); }
    uint64_t size() const { return size_; }
    // The whole file, head included, and the file closed; anything but READ
    // leaves `bytes` empty.
    FileReadResult readWhole(FileByteBuffer& bytes);

private:
    void close();

    FILE* file_ = nullptr;
    uint64_t size_ = 0;
    std::vector<uint8_t> head_;
};

// The size of an open file, which is left positioned at its start; -1 when
// it cannot be told. 64 bits everywhere: a long is 32 bits on Windows.
int64_t openFileSize(FILE* file);
// Moves an open file to `offset` bytes from its start; false when it cannot.
bool seekFileTo(FILE* file, int64_t offset);

// Writes a file and reports every failure, including a short write or a
// failed close, with the system's reason for the first one. A writer that
// does not finish removes its partial file.
class FileWriter : public ByteSink {
public:
    FileWriter() = default;
    ~FileWriter() override;
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Opens the file as fopen's "wb" does: created, or an existing one emptied.
    bool open(const char* fileName);
    // Creates a new file; fails when anything, even a link, has the name.
    bool create(const char* fileName);
    // Writes to a stream it does not own, such as standard output: finish()
    // flushes it and leaves it open, and nothing is ever removed.
    void attach(FILE* stream);
    bool write(const void* data, size_t size) override;
    // Closes the file; false (and the file removed) if anything went wrong.
    bool finish();
    // Why the first step that failed did ("cannot write: No space left on
    // device"); success while nothing has failed.
    Status status() const override;

private:
    void abandon();
    bool fail(const char* step);

    FILE* file_ = nullptr;
    const char* name_ = nullptr;
    bool owned_ = true;
    const char* failedStep_ = nullptr;  // null while nothing has failed
    int errorNumber_ = 0;
};
