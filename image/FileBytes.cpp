/*
 * Reads a whole file into memory, and writes files that count as done only after a successful
 * finish. Reading measures the open file, sizes the buffer once, then demands exactly that many
 * bytes. A writer goes from open or create through its writes to finish; one failed write makes
 * the later ones and finish fail too. A writer destroyed before finish closes its file and hands
 * the name to removePartialFile.
 */
#include "image/FileBytes.h"

#include <new>

#include "image/PartialFile.h"
#include "system/FileSystem.h"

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
    // Back to the start, so the caller's next read begins at byte 0.
    return seekFile(file, 0, SEEK_SET) == 0 ? size : -1;
}

bool seekFileTo(FILE* file, int64_t offset) { return offset >= 0 && seekFile(file, offset, SEEK_SET) == 0; }

FileReadResult readFileBytes(const char* fileName, FileByteBuffer& bytes)
{
    bytes.clear();
    FILE* file = std::fopen(fileName, "rb");
    if (!file) return FileRead::CANNOT_OPEN;
    const int64_t size = openFileSize(file);
    FileRead outcome = size >= 0 ? FileRead::READ : FileRead::CANNOT_OPEN;
    // Compared in 64 bits before the cast below, which would cut 2^32 + 10 to 10 where size_t has
    // 32 bits.
    if (outcome == FileRead::READ && uint64_t(size) > bytes.max_size()) outcome = FileRead::TOO_LARGE;
    if (outcome == FileRead::READ) {
        try {
            bytes.resize(size_t(size));
        } catch (const std::bad_alloc&) {
            outcome = FileRead::OUT_OF_MEMORY;
        }
    }
    // A file that shrank while it was read is not taken for whole.
    if (outcome == FileRead::READ && size > 0 && std::fread(bytes.data(), 1, size_t(size), file) != size_t(size))
        outcome = FileRead::CANNOT_OPEN;
    std::fclose(file);
    if (outcome != FileRead::READ) bytes.clear();
    return outcome;
}

FileWriter::~FileWriter()
{
    if (file_) abandon();
}

bool FileWriter::open(const char* fileName)
{
    name_ = fileName;
    file_ = std::fopen(fileName, "wb");
    ok_ = file_ != nullptr;
    return ok_;
}

bool FileWriter::create(const char* fileName)
{
    name_ = fileName;
    file_ = createNewFile(fileName);
    ok_ = file_ != nullptr;
    return ok_;
}

bool FileWriter::write(const void* data, size_t size)
{
    if (!file_ || !ok_) return false;
    if (size > 0 && std::fwrite(data, 1, size, file_) != size) ok_ = false;
    return ok_;
}

bool FileWriter::finish()
{
    if (!file_) return false;
    // Buffered bytes may be written out only by fclose, so a full disk can show up here after
    // every write succeeded.
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (ok_ && closed) return true;
    removePartialFile(name_);
    ok_ = false;
    return false;
}

void FileWriter::abandon()
{
    std::fclose(file_);
    file_ = nullptr;
    removePartialFile(name_);
}
