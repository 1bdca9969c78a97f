/*
 * Runs a program as a child process and inspects it from outside through Linux's /proc.
 * ChildProcess starts and reaps the child, while GuestView locates the emulated RDRAM in its
 * address space and reads or writes it through the mem file. GuestView's reads and writes fail
 * until attach has succeeded, and game_heap_use relies on those reads to follow the game's block
 * list.
 */
#include "support/running_program.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace test_support {

namespace {

constexpr uint32_t heap_head = 0x800D3190;
constexpr uint32_t heap_end = 0x801201D4;
// Bounds the walk, so a list that loops back on itself cannot keep it going forever.
constexpr uint32_t heap_walk_limit = 200000;
constexpr uint64_t rdram_size = 512ull << 20, guest_space = 4ull << 30;

std::string proc(pid_t pid, const std::string& rest) { return "/proc/" + std::to_string(pid) + "/" + rest; }

}  // namespace

ChildProcess::~ChildProcess() {
    if (pid_ > 0) terminate();
}

bool ChildProcess::start(const std::vector<std::string>& args, const std::vector<std::string>& env,
                         const std::filesystem::path& out, const std::filesystem::path& err) {
    // One object holds one child at a time; a second start is refused until the first child has
    // been reaped.
    if (args.empty() || pid_ > 0) return false;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // These arrays only point into the caller's strings and must end with a null pointer.
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does no PATH search, so the first argument must be a usable path.
    const int result = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    if (result != 0) return false;
    pid_ = pid;
    return true;
}

bool ChildProcess::running() {
    if (pid_ <= 0) return false;
    // This also reaps the child. Its exit status is kept for terminate, and clearing the pid
    // prevents a later signal from reaching an unrelated process that got the same number.
    if (waitpid(pid_, &status_, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

// Waits without a time limit for the child to end. The result is the raw wait status, to be read
// with WIFEXITED and its relatives; for a child that running has already reaped, it is the status
// saved there.
int ChildProcess::terminate() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, &status_, 0);
        pid_ = -1;
    }
    return status_;
}

std::vector<std::string> environment_without(const std::vector<std::string>& prefixes,
                                             const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view v = *e;
        bool dropped = false;
        // Entries have the form NAME=value, so the prefix "SDL_" drops a whole family while
        // "LD_PRELOAD=" matches just that variable.
        for (const std::string& p : prefixes) dropped |= v.starts_with(p);
        if (!dropped) env.emplace_back(v);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

std::string sanitizer_options() {
    const char* parent = std::getenv("ASAN_OPTIONS");
    // The parent's options are kept in front; an empty value adds no stray colon.
    return (parent != nullptr && *parent != '\0' ? std::string(parent) + ":" : std::string()) +
           "verify_asan_link_order=0:quarantine_size_mb=16";
}

std::vector<std::string> cpu_driver_environment(const std::vector<std::string>& extra) {
    // Variables set again below are dropped from the inherited environment first, otherwise they
    // would appear twice.
    std::vector<std::string> env = environment_without(
        {"SKF_", "SDL_", "VK_", "GALLIVM_PERF=", "ASAN_OPTIONS=", "LD_PRELOAD="},
        {"SDL_VIDEODRIVER=x11", "VK_DRIVER_FILES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json",
         "LD_PRELOAD=/usr/lib/x86_64-linux-gnu/libvulkan_lvp.so", "LP_NUM_THREADS=4",
         // The driver compiles each pipeline's shaders again for every new
         // combination of bound state, at draw time, for seconds each under
         // load; without its optimisation passes that takes a fraction of
         // the time and the pictures come out the same.
         "GALLIVM_PERF=nopt", "ASAN_OPTIONS=" + sanitizer_options()});
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

GuestView::~GuestView() {
    if (fd_ >= 0) close(fd_);
}

// Searches for two adjacent mappings: a read-write one of exactly 512 MiB and an inaccessible one
// that completes 4 GiB. For example, RDRAM from 0x7f0000000000 to 0x7f0020000000 matches if the
// next mapping ends at 0x7f0100000000.
bool GuestView::attach() {
    if (fd_ >= 0) return true;
    std::ifstream maps(proc(pid_, "maps"));
    std::string line;
    uint64_t rw_start = 0, rw_end = 0;
    while (std::getline(maps, line)) {
        unsigned long start = 0, end = 0;
        char perms[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, perms) != 3) continue;
        // The reservation's tail is a separate, inaccessible mapping right
        // after the read-write RDRAM.
        if (rw_end != 0 && start == rw_end && perms[0] == '-' && end - rw_start == guest_space) {
            base_ = rw_start;
            break;
        }
        const bool rw = perms[0] == 'r' && perms[1] == 'w';
        rw_start = start;
        // Remembered for the next line of the file; zero means that this mapping cannot be the
        // RDRAM.
        rw_end = rw && end - start == rdram_size ? end : 0;
    }
    if (base_ == 0) return false;
    fd_ = open(proc(pid_, "mem").c_str(), O_RDWR);
    // With read-only access the reads still work, and write_u32 returns false.
    if (fd_ < 0) fd_ = open(proc(pid_, "mem").c_str(), O_RDONLY);
    return fd_ >= 0;
}

std::optional<uint32_t> GuestView::u32(uint32_t address) const {
    uint32_t v = 0;
    // The mask removes the segment bits and aligns to a word, so 0x800D3190 is read at offset
    // 0xD3190. The value is used as it is, since guest words lie in host byte order.
    if (fd_ < 0 || pread(fd_, &v, 4, static_cast<off_t>(base_ + (address & 0x1FFFFFFC))) != 4) return std::nullopt;
    return v;
}

bool GuestView::write_u32(uint32_t address, uint32_t value) const {
    return fd_ >= 0 && pwrite(fd_, &value, 4, static_cast<off_t>(base_ + (address & 0x1FFFFFFC))) == 4;
}

std::optional<uint8_t> GuestView::u8(uint32_t address) const {
    uint8_t v = 0;
    // Within a little-endian host word the guest's bytes run backwards, hence the XOR with 3:
    // guest offset 0xD3191 is found at 0xD3192.
    if (fd_ < 0 || pread(fd_, &v, 1, static_cast<off_t>(base_ + ((address & 0x1FFFFFFF) ^ 3))) != 1)
        return std::nullopt;
    return v;
}

std::ostream& operator<<(std::ostream& os, const HeapUse& u) {
    return os << u.blocks << " blocks, " << u.bytes << " bytes" << (u.walked ? "" : " (list not followed to its end)");
}

// Follows the linked list from its head; a block has its owner at +0, its size at +4 and the next
// block at +8. Blocks with a zero owner are passed over in the totals.
HeapUse game_heap_use(const GuestView& guest) {
    HeapUse use;
    const std::optional<uint32_t> end = guest.u32(heap_end);
    std::optional<uint32_t> at = guest.u32(heap_head);
    if (!end) return use;
    for (uint32_t n = 0; at && *at != 0; ++n) {
        // Nothing here pauses the program, so the list may change during the walk. An address past
        // the heap's end, a misaligned one or too many steps ends it, with walked still false and
        // the totals partial.
        if (n == heap_walk_limit || *at >= *end || (*at & 0xF) != 0) return use;
        const std::optional<uint32_t> owner = guest.u32(*at), size = guest.u32(*at + 4);
        if (!owner || !size) return use;
        if (*owner != 0) {
            ++use.blocks;
            use.bytes += *size;
        }
        at = guest.u32(*at + 8);
    }
    // The loop ends on a zero link or on a failed read; only the first counts as complete. An
    // empty list is complete, with zero blocks.
    use.walked = at.has_value();
    return use;
}

std::map<pid_t, ThreadTime> thread_cpu_ns(pid_t pid) {
    std::map<pid_t, ThreadTime> out;
    DIR* dir = opendir(proc(pid, "task").c_str());
    if (dir == nullptr) return out;
    while (const dirent* d = readdir(dir)) {
        if (d->d_name[0] == '.') continue;
        const std::string task = "task/" + std::string(d->d_name) + "/";
        std::string name;
        std::getline(std::ifstream(proc(pid, task + "comm")), name);
        // schedstat: nanoseconds on the CPU, then waiting, then time slices.
        uint64_t ns = 0;
        // A thread that ends during the scan no longer has this file and is left out.
        if (std::ifstream(proc(pid, task + "schedstat")) >> ns) out[std::atoi(d->d_name)] = {name, ns};
    }
    closedir(dir);
    return out;
}

uint64_t resident_bytes(pid_t pid) {
    std::ifstream status(proc(pid, "status"));
    std::string line;
    while (std::getline(status, line)) {
        uint64_t kb = 0;
        // The kernel reports this in units of 1024 bytes, so 2048 kB gives 2097152. Without such a
        // line, as for a process that has ended, the result is 0.
        if (std::sscanf(line.c_str(), "VmRSS: %lu kB", &kb) == 1) return kb * 1024;
    }
    return 0;
}

}  // namespace test_support
