#include "system/FileBytes.h"

#include <cerrno>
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
    name_ = fileName;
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
    const bool closed = owned_ ? std::fclose(file_) == 0 : std::fflush(file_) == 0 && !std::ferror(file_);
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
    std::fclose(file_);
    file_ = nullptr;
    removePartialFile(name_);
}
