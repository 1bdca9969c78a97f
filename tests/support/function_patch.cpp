// Host-code patches of functions, as mods make them.

#include "support/function_patch.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace test_support {

namespace {

// Isolated scenarios run in forked children, which have other ids.
const pid_t g_test_program_pid = getpid();

// Runs `write` with the pages under [code, code + size) writable, then makes
// them read-and-execute again.
template <typename F>
void with_writable_code(uint8_t* code, std::size_t size, F write) {
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    // Rounds outwards to whole pages, as mprotect requires. With 4096-byte pages, 12 bytes at
    // 0x1FFA span 0x1000 to 0x3000, two pages.
    const uintptr_t start = reinterpret_cast<uintptr_t>(code) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(code) + size + page - 1) & ~(page - 1);
    void* base = reinterpret_cast<void*>(start);
    // Execution stays allowed during the write, since the same pages may hold code that is
    // running.
    if (mprotect(base, end - start, PROT_READ | PROT_WRITE | PROT_EXEC) != 0) {
        std::perror("FunctionPatch: mprotect");
        std::abort();
    }
    write();
    __builtin___clear_cache(reinterpret_cast<char*>(code), reinterpret_cast<char*>(code + size));
    mprotect(base, end - start, PROT_READ | PROT_EXEC);
}

}  // namespace

FunctionPatch::FunctionPatch(portrt::GuestFunction* target, portrt::GuestFunction* replacement)
    : code_(reinterpret_cast<uint8_t*>(target)) {
    // Loads the replacement's 64-bit address into rax and jumps there: two opcode bytes, eight
    // address bytes, two jump bytes. Arguments stay in their registers.
    std::array<uint8_t, jump_size> jump{0x48, 0xB8};
    const auto to = reinterpret_cast<uint64_t>(replacement);
    std::memcpy(jump.data() + 2, &to, sizeof to);
    jump[10] = 0xFF;
    jump[11] = 0xE0;
    with_writable_code(code_, jump_size, [&] {
        // Saved before the jump goes in, for the destructor to put back. Patches of one target
        // must therefore end in reverse order.
        std::memcpy(saved_.data(), code_, jump_size);
        std::memcpy(code_, jump.data(), jump_size);
    });
}

FunctionPatch::~FunctionPatch() {
    with_writable_code(code_, jump_size, [&] { std::memcpy(code_, saved_.data(), jump_size); });
}

// The static list keeps its patches until the process ends, so only a forked child, told by its
// process id, may use it.
void patch_for_process(portrt::GuestFunction* target, portrt::GuestFunction* replacement) {
    if (getpid() == g_test_program_pid) {
        std::fprintf(stderr, "patch_for_process outside an isolated child: use a FunctionPatch in scope\n");
        std::abort();
    }
    static std::mutex mutex;
    static FunctionPatches patches;
    std::lock_guard lock(mutex);
    patches.add(target, replacement);
}

}  // namespace test_support
