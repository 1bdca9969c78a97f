// The crash reporter on Linux x86-64: sigaction on an alternate stack,
// backtrace() for the frames and dladdr() for modules and symbols. Everything
// the handler does is async-signal-safe in practice: no allocation, no stdio,
// only write(), open() and lookups prepared at install time.

#include "skf/crash_reporter.hpp"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/paths.hpp"

namespace skf {

namespace {

constexpr int max_frames = 40;
constexpr int backtrace_capacity = 128;
constexpr std::size_t alt_stack_size = 256 * 1024;
constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Exception codes of the report header, one per kind of fault.
constexpr unsigned long code_access_violation = 0xC0000005;
constexpr unsigned long code_in_page_error = 0xC0000006;
constexpr unsigned long code_illegal_instruction = 0xC000001D;
constexpr unsigned long code_float_invalid = 0xC0000090;
constexpr unsigned long code_int_divide_by_zero = 0xC0000094;
constexpr unsigned long code_int_overflow = 0xC0000095;
constexpr unsigned long code_stack_overflow = 0xC00000FD;
constexpr unsigned long code_fast_fail = 0xC0000409;

// x86-64 page-fault error code bits.
constexpr greg_t pf_write = 0x2;
constexpr greg_t pf_fetch = 0x10;

// A fault this close to the stack pointer hit the stack's guard.
constexpr uintptr_t stack_guard_reach = 64 * 1024;

alignas(16) unsigned char alt_stack[alt_stack_size];
int probe_pipe[2] = {-1, -1};  // reads through write() fail with EFAULT instead of faulting
char report_path[4096];
std::atomic<long> reporting_thread{0};
std::atomic<void (*)()> test_hook{nullptr};

long current_thread_id() { return static_cast<long>(syscall(SYS_gettid)); }

void write_all(int fd, const char* text, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, text, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        text += w;
        n -= static_cast<std::size_t>(w);
    }
}

// Report output: stderr and, when open, the report file.
struct Report {
    int file = -1;

    __attribute__((format(printf, 2, 3))) void line(const char* format, ...) {
        char text[1024];
        va_list args;
        va_start(args, format);
        int n = std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        if (n < 0) return;
        std::size_t len = static_cast<std::size_t>(n) < sizeof text ? static_cast<std::size_t>(n) : sizeof text - 1;
        write_all(STDERR_FILENO, text, len);
        if (file >= 0) write_all(file, text, len);
    }
};

// Copies n bytes from addr when they are readable.
bool safe_read(const void* addr, void* out, std::size_t n) {
    if (probe_pipe[1] < 0) return false;
    ssize_t w = ::write(probe_pipe[1], addr, n);
    if (w <= 0) return false;
    ssize_t r = ::read(probe_pipe[0], out, static_cast<std::size_t>(w));
    return w == static_cast<ssize_t>(n) && r == w;
}

const char* base_name(const char* path) {
    if (path == nullptr || path[0] == '\0') return "?";
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

unsigned long exception_code(int sig, const siginfo_t* info, const ucontext_t* uc) {
    switch (sig) {
    case SIGSEGV: {
        auto addr = reinterpret_cast<uintptr_t>(info->si_addr);
        auto sp = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
        bool near_sp = addr + stack_guard_reach >= sp && addr <= sp + stack_guard_reach;
        return near_sp ? code_stack_overflow : code_access_violation;
    }
    case SIGBUS: return code_in_page_error;
    case SIGILL: return code_illegal_instruction;
    case SIGFPE:
        if (info->si_code == FPE_INTDIV) return code_int_divide_by_zero;
        if (info->si_code == FPE_INTOVF) return code_int_overflow;
        return code_float_invalid;
    default: return code_fast_fail;
    }
}

void print_frame(Report& report, int index, void* address) {
    auto addr = reinterpret_cast<uintptr_t>(address);
    Dl_info info{};
    if (dladdr(address, &info) == 0) {
        report.line("  #%02d ?+0x%llx\n", index, static_cast<unsigned long long>(addr));
        return;
    }
    const char* module = base_name(info.dli_fname);
    if (info.dli_sname != nullptr && info.dli_saddr != nullptr) {
        report.line("  #%02d %s!%s+0x%llx\n", index, module, info.dli_sname,
                    static_cast<unsigned long long>(addr - reinterpret_cast<uintptr_t>(info.dli_saddr)));
    } else {
        report.line("  #%02d %s+0x%llx\n", index, module,
                    static_cast<unsigned long long>(addr - reinterpret_cast<uintptr_t>(info.dli_fbase)));
    }
}

void write_report(int sig, const siginfo_t* info, ucontext_t* uc) {
    Report report;
    if (report_path[0] != '\0') report.file = ::open(report_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

    const unsigned long code = exception_code(sig, info, uc);
    void* pc = reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_RIP]);
    report.line("\n=== CRASH: exception 0x%08lX at %p (thread %lu) ===\n", code, pc,
                static_cast<unsigned long>(current_thread_id()));
    if (code == code_access_violation) {
        greg_t err = uc->uc_mcontext.gregs[REG_ERR];
        const char* kind = (err & pf_fetch) != 0 ? "execute at" : ((err & pf_write) != 0 ? "write to" : "read of");
        report.line("  %s address 0x%llx\n", kind,
                    static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(info->si_addr)));
    }

    if (void (*hook)() = test_hook.load(); hook != nullptr) hook();

    int printed = 0;
    void* walk_from = pc;
    bool walk = true;
    unsigned char probe;
    if (!safe_read(pc, &probe, 1)) {
        // A jump or call to an unreadable address: the unwinder would fault
        // reading the code there. Print that frame, then walk on from the
        // return address a call left on the stack, by making the saved
        // context look as if the fault was there (the process ends anyway).
        print_frame(report, printed++, pc);
        uint64_t ret = 0;
        auto sp = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
        walk = safe_read(reinterpret_cast<const void*>(sp), &ret, sizeof ret) &&
               safe_read(reinterpret_cast<const void*>(ret), &probe, 1);
        if (walk) {
            uc->uc_mcontext.gregs[REG_RIP] = static_cast<greg_t>(ret);
            uc->uc_mcontext.gregs[REG_RSP] = static_cast<greg_t>(sp + 8);
            walk_from = reinterpret_cast<void*>(ret);
        }
    }

    if (walk) {
        // The walk starts inside this handler; the crashing frame is the one
        // at the faulting instruction.
        void* frames[backtrace_capacity];
        int count = backtrace(frames, backtrace_capacity);
        int first = -1;
        for (int i = 0; i < count; ++i) {
            if (frames[i] == walk_from) {
                first = i;
                break;
            }
        }
        if (first < 0) {
            print_frame(report, printed++, walk_from);
            first = count;  // the rest of the walk is the reporter's own
        }
        for (int i = first; i < count && printed < max_frames && frames[i] != nullptr; ++i) {
            print_frame(report, printed++, frames[i]);
        }
    }

    if (report.file >= 0) {
        bool closed = ::close(report.file) == 0;
        report.file = -1;
        if (closed) report.line("  report written to %s\n", report_path);
    }
}

// Ends the process with the signal's own default action.
[[noreturn]] void die_of(int sig) {
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
}

void crash_handler(int sig, siginfo_t* info, void* context) {
    const long self = current_thread_id();
    long owner = 0;
    if (!reporting_thread.compare_exchange_strong(owner, self)) {
        if (owner == self) {
            // A fault inside the report itself: stop reporting and end now.
            static const char note[] = "  (the crash reporter faulted; report incomplete)\n";
            write_all(STDERR_FILENO, note, sizeof note - 1);
            die_of(sig);
        }
        // Another thread is reporting and will end the process; wait for it,
        // but not forever.
        for (int i = 0; i < 3000; ++i) {
            timespec ten_ms{0, 10 * 1000 * 1000};
            nanosleep(&ten_ms, nullptr);
        }
        die_of(sig);
    }
    write_report(sig, info, static_cast<ucontext_t*>(context));
    die_of(sig);
}

}  // namespace

void install_crash_reporter() {
    std::filesystem::path exe = platform::executable_path();
    if (exe.empty()) {
        install_crash_reporter(std::filesystem::path());
        return;
    }
    exe += ".crash.txt";
    install_crash_reporter(exe);
}

void install_crash_reporter(const std::filesystem::path& report_file) {
    const std::string& path = report_file.native();
    if (path.size() < sizeof report_path) {
        std::memcpy(report_path, path.c_str(), path.size() + 1);
    } else {
        report_path[0] = '\0';
    }

    if (probe_pipe[0] < 0 && pipe2(probe_pipe, O_CLOEXEC | O_NONBLOCK) != 0) probe_pipe[0] = probe_pipe[1] = -1;

    // The first backtrace() loads the unwinder; do it now, not in a handler.
    void* warm[4];
    backtrace(warm, 4);

    stack_t ss{};
    ss.ss_sp = alt_stack;
    ss.ss_size = sizeof alt_stack;
    sigaltstack(&ss, nullptr);

    struct sigaction action{};
    action.sa_sigaction = crash_handler;
    sigemptyset(&action.sa_mask);
    // SA_NODEFER lets a second fault inside the handler reach it, so that it
    // can stop instead of the kernel killing the process silently.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    for (int sig : crash_signals) sigaction(sig, &action, nullptr);
}

void crash_reporter_set_test_hook(void (*hook)()) { test_hook.store(hook); }

}  // namespace skf
