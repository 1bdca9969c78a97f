// Vidra::MappedFile over open, fstat and mmap. The messages keep the step
// names the product has always reported, with errno as the code.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "textures/file_system.hpp"

namespace Vidra {

MappedFile::~MappedFile() { close(); }

bool MappedFile::open(const std::filesystem::path& path) {
    close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "CreateFileW for %s failed with error %lu.\n", utf8String(path).c_str(),
                     static_cast<unsigned long>(errno));
        return false;
    }
    struct stat status;
    if (fstat(fd, &status) != 0) {
        std::fprintf(stderr, "GetFileSizeEx failed with error %lu.\n", static_cast<unsigned long>(errno));
        ::close(fd);
        return false;
    }
    // An empty file has nothing to map; mmap would refuse a zero length the same way.
    if (status.st_size <= 0) {
        std::fprintf(stderr, "CreateFileMappingW failed with error %lu.\n", static_cast<unsigned long>(EINVAL));
        ::close(fd);
        return false;
    }
    void* view = mmap(nullptr, size_t(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (view == MAP_FAILED) {
        std::fprintf(stderr, "MapViewOfFile failed with error %lu.\n", static_cast<unsigned long>(errno));
        ::close(fd);
        return false;
    }
    fileHandle = fd;
    base = static_cast<const uint8_t*>(view);
    fileSize = uint64_t(status.st_size);
    return true;
}

void MappedFile::close() {
    if (base != nullptr) {
        munmap(const_cast<uint8_t*>(base), size_t(fileSize));
        base = nullptr;
    }
    if (fileHandle >= 0) {
        ::close(fileHandle);
        fileHandle = -1;
    }
    fileSize = 0;
}

}  // namespace Vidra
