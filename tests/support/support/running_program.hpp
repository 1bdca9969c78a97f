#pragma once
// The whole program as a child process, watched from outside: started with
// its own environment and output files, its guest memory read through
// /proc (the program reserves 4 GiB and makes the first 512 MiB read-write,
// which is how the mapping is found), its threads' CPU time and its resident
// size. Reads never stop or change the child; a write changes the one guest
// word it is given and nothing else.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace test_support {

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // args[0] is the executable's path; stdout and stderr go to the files.
    bool start(const std::vector<std::string>& args, const std::vector<std::string>& env,
               const std::filesystem::path& out, const std::filesystem::path& err);
    pid_t pid() const { return pid_; }
    // True while the child runs; once it has ended, status() holds its wait status.
    bool running();
    // SIGTERM, then waits for the end. Returns the wait status.
    int terminate();
    int status() const { return status_; }

private:
    pid_t pid_ = -1;
    int status_ = 0;
};

// This process's environment without the variables whose names start with
// one of the prefixes, followed by `extra`.
std::vector<std::string> environment_without(const std::vector<std::string>& prefixes,
                                             const std::vector<std::string>& extra);

// The environment the window runs give the program on the CPU Vulkan driver
// under an X server: this process's environment without its SKF_, SDL_ and
// VK_ variables, its sanitizer options and preloads, then the X video driver,
// the CPU driver (preloaded, so that the leak checker can still name the
// buffer it keeps past its last device; see tests/lsan.supp), four
// rasterizer threads, its shader compiler without optimisation passes,
// `sanitizer_options()` and `extra`.
std::vector<std::string> cpu_driver_environment(const std::vector<std::string>& extra);

// This process's ASAN_OPTIONS with a small quarantine. The CPU driver
// allocates and frees some hundred megabytes a second while it draws; the
// sanitizer's default quarantine of freed memory then puts every allocation
// on fresh pages, and their faults and TLB flushes across all threads took
// most of the frame (the game fell to a few frames a second). A small
// quarantine reuses warm memory; freed blocks are still held back for a
// while, so late uses of them are still caught. A preloaded driver may come
// before the sanitizer's runtime.
std::string sanitizer_options();

class GuestView {
public:
    explicit GuestView(pid_t pid) : pid_(pid) {}
    ~GuestView();
    GuestView(const GuestView&) = delete;
    GuestView& operator=(const GuestView&) = delete;

    // Finds the guest space; false while the program has not reserved it.
    bool attach();
    // Guest words in the guest's layout (a byte at address ^ 3).
    std::optional<uint32_t> u32(uint32_t address) const;
    std::optional<uint8_t> u8(uint32_t address) const;
    // False when the word could not be written.
    bool write_u32(uint32_t address, uint32_t value) const;

private:
    pid_t pid_;
    int fd_ = -1;
    uint64_t base_ = 0;
};

// The allocated blocks of the game heap and their bytes, walked along the
// heap's own block headers from the list head (0x800D3190) to the heap end
// (0x801201D4).
struct HeapUse {
    uint32_t blocks = 0, bytes = 0;
    bool walked = false;  // false when the list could not be followed to its end
    bool operator==(const HeapUse&) const = default;
};
std::ostream& operator<<(std::ostream& os, const HeapUse& u);
HeapUse game_heap_use(const GuestView& guest);

// CPU nanoseconds of each of the process's threads, by thread id.
struct ThreadTime {
    std::string name;
    uint64_t ns = 0;
};
std::map<pid_t, ThreadTime> thread_cpu_ns(pid_t pid);
// The process's resident size in bytes, 0 when it cannot be read.
uint64_t resident_bytes(pid_t pid);

}  // namespace test_support
