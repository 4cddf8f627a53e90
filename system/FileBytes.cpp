/*
 * Loads files into memory through stdio, and writes them while holding on to the first failure. A
 * read measures the stream by seeking to its end, takes a head of the requested length and stays
 * positioned just after it, so that readWhole() copies the head and reads only the rest. A write
 * runs from open(), create() or attach() through write() to finish(); a failed step turns later
 * writes away, and finish() or the destructor then discards an owned file.
 */
#include "system/FileBytes.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "system/FileSystem.h"
#include "system/PartialFile.h"

namespace {

// fseek and ftell count in a long, which Windows keeps at 32 bits.
int seekFile(FILE* file, int64_t offset, int origin)
{
#ifdef _WIN32
    return _fseeki64(file, offset, origin);
#else
    return fseeko(file, off_t(offset), origin);
#endif
}

int64_t filePosition(FILE* file)
{
#ifdef _WIN32
    return _ftelli64(file);
#else
    return int64_t(ftello(file));
#endif
}

}  // namespace

int64_t openFileSize(FILE* file)
{
    if (seekFile(file, 0, SEEK_END) != 0) return -1;
    const int64_t size = filePosition(file);
    // A failed tell gives -1, which passes through as the size, so callers need only test for a
    // negative.
    return seekFile(file, 0, SEEK_SET) == 0 ? size : -1;
}

bool seekFileTo(FILE* file, int64_t offset) { return offset >= 0 && seekFile(file, offset, SEEK_SET) == 0; }

FileReadResult readFileBytes(const char* fileName, FileByteBuffer& bytes)
{
    bytes.clear();
    FileInTwoReads file;
    const FileReadResult opened = file.open(fileName, 0);
    return opened ? file.readWhole(bytes) : opened;
}

FileInTwoReads::~FileInTwoReads() { close(); }

void FileInTwoReads::close()
{
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

FileReadResult FileInTwoReads::open(const char* fileName, size_t headBytes)
{
    close();
    head_.clear();
    file_ = std::fopen(fileName, "rb");
    if (!file_) return FileRead::CANNOT_OPEN;
    const int64_t size = openFileSize(file_);
    if (size < 0) return FileRead::CANNOT_OPEN;
    // Checked before readWhole() narrows the size to size_t, and so that resize() cannot throw
    // length_error, which the bad_alloc handlers would miss.
    if (uint64_t(size) > FileByteBuffer().max_size()) return FileRead::TOO_LARGE;
    size_ = uint64_t(size);
    const size_t wanted = size_ < headBytes ? size_t(size_) : headBytes;
    try {
        head_.resize(wanted);
    } catch (const std::bad_alloc&) {
        return FileRead::OUT_OF_MEMORY;
    }
    if (wanted > 0 && std::fread(head_.data(), 1, wanted, file_) != wanted) return FileRead::CANNOT_OPEN;
    return FileRead::READ;
}

FileReadResult FileInTwoReads::readWhole(FileByteBuffer& bytes)
{
    bytes.clear();
    if (!file_) return FileRead::CANNOT_OPEN;
    FileRead outcome = FileRead::READ;
    try {
        bytes.resize(size_t(size_));
    } catch (const std::bad_alloc&) {
        outcome = FileRead::OUT_OF_MEMORY;
    }
    // A file that shrank while it was read is not taken for whole.
    const size_t rest = size_t(size_) - head_.size();
    if (outcome == FileRead::READ) {
        if (!head_.empty()) std::memcpy(bytes.data(), head_.data(), head_.size());
        // With a size of 1000 and a head of 64, the remaining 936 bytes land at offset 64.
        if (rest > 0 && std::fread(bytes.data() + head_.size(), 1, rest, file_) != rest) outcome = FileRead::CANNOT_OPEN;
    }
    // Closed after a failure too, so a second call gives CANNOT_OPEN until open() succeeds again.
    close();
    if (outcome != FileRead::READ) bytes.clear();
    return outcome;
}

FileWriter::~FileWriter()
{
    if (file_) abandon();
}

bool FileWriter::fail(const char* step)
{
    if (!failedStep_) {
        failedStep_ = step;
        // A short write with errno unset is still an input/output failure.
        errorNumber_ = errno != 0 ? errno : EIO;
    }
    return false;
}

Status FileWriter::status() const { return failedStep_ ? Status::systemError(failedStep_, errorNumber_) : Status(); }

bool FileWriter::open(const char* fileName)
{
    // Only the pointer is kept: the caller's string must last until finish() or the destructor,
    // which may remove the file by it.
    name_ = fileName;
    // Cleared so that fail() cannot report a number left by an earlier call.
    errno = 0;
    file_ = std::fopen(fileName, "wb");
    return file_ ? true : fail("cannot create");
}

bool FileWriter::create(const char* fileName)
{
    name_ = fileName;
    errno = 0;
    file_ = createNewFile(fileName);
    return file_ ? true : fail("cannot create");
}

void FileWriter::attach(FILE* stream)
{
    file_ = stream;
    owned_ = false;
}

bool FileWriter::write(const void* data, size_t size)
{
    if (!file_ || failedStep_) return false;
    errno = 0;
    if (size > 0 && std::fwrite(data, 1, size, file_) != size) return fail("cannot write");
    return true;
}

bool FileWriter::finish()
{
    if (!file_) return false;
    errno = 0;
    // The error flag stays set after an earlier failed write, which a later successful flush would
    // hide.
    const bool closed = owned_ ? std::fclose(file_) == 0 : std::fflush(file_) == 0 && !std::ferror(file_);
    // Cleared even when the close failed, as a stream must not be closed twice.
    file_ = nullptr;
    if (!closed) fail("cannot write");  // what was held back could not be written
    if (!failedStep_) return true;
    if (owned_) removePartialFile(name_);
    return false;
}

void FileWriter::abandon()
{
    if (!owned_) {
        file_ = nullptr;
        return;
    }
    // Closed before the removal, since Windows refuses to delete an open file.
    std::fclose(file_);
    file_ = nullptr;
    removePartialFile(name_);
}
