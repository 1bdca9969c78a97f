// Bounded whole-file reads of the player's text files.

#include "skf/bounded_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace skf {

namespace {

// The limit as it was given: in MiB when it is a whole number of them, else
// in bytes, never rounded.
std::string larger_than(std::size_t limit) {
    constexpr std::size_t mib = std::size_t{1} << 20;
    if (limit != 0 && limit % mib == 0) return "it is larger than " + std::to_string(limit / mib) + " MiB";
    return "it is larger than " + std::to_string(limit) + (limit == 1 ? " byte" : " bytes");
}

}  // namespace

BoundedRead read_bounded_file(const std::filesystem::path& path, std::size_t limit, std::string& text,
                              std::string& why) {
    text.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int reason = errno;
        why = std::strerror(reason);
        return reason == ENOENT || reason == ENOTDIR ? BoundedRead::missing : BoundedRead::refused;
    }
    struct stat st {};
    BoundedRead result = BoundedRead::refused;
    if (::fstat(fd, &st) != 0) {
        why = std::strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
        why = "it is a folder";
    } else if (!S_ISREG(st.st_mode)) {
        why = "it is not a regular file";
    } else if (static_cast<uint64_t>(st.st_size) > limit) {
        why = larger_than(limit);
    } else {
        // The file may grow while it is read: one byte past the limit tells.
        text.resize(limit + 1);
        std::size_t done = 0;
        result = BoundedRead::read;
        while (done < text.size()) {
            const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n == 0) {
                break;
            } else if (errno != EINTR) {
                why = std::strerror(errno);
                result = BoundedRead::refused;
                break;
            }
        }
        if (result == BoundedRead::read && done > limit) {
            why = larger_than(limit);
            result = BoundedRead::refused;
        }
        text.resize(result == BoundedRead::read ? done : 0);
    }
    ::close(fd);
    return result;
}

}  // namespace skf
