/*
 * Maps a whole regular file for reading; data_ and size_ are set together on success and cleared
 * together, so a null data_ means nothing is held.
 */
#include "system/MappedFile.h"

#ifdef __linux__
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

bool MappedFile::open(const char* fileName)
{
    close();
#ifdef __linux__
    const int fd = ::open(fileName, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status;
    void* mapped = MAP_FAILED;
    // mmap refuses a length of zero, so an empty file fails here, as a folder or device does.
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
        mapped = mmap(nullptr, size_t(status.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    ::close(fd);  // the mapping stays
    if (mapped == MAP_FAILED) return false;
    data_ = static_cast<const uint8_t*>(mapped);
    size_ = size_t(status.st_size);
    return true;
#else
    (void)fileName;
    return false;
#endif
}

void MappedFile::close()
{
#ifdef __linux__
    if (data_) munmap(const_cast<uint8_t*>(data_), size_);
#endif
    data_ = nullptr;
    size_ = 0;
}
