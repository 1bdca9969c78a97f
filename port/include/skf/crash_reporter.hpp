#pragma once
// The crash reporter: when the process dies of a fault (access violation,
// illegal instruction, arithmetic trap, bus error, stack overflow, abort), it
// prints a report with the fault, its address and the crashing thread's stack
// to stderr, writes the same report to a text file, and lets the signal end
// the process.

#include <filesystem>

namespace skf {

// Installs the handlers, with the report file beside the executable
// ("<executable>.crash.txt"). Gives the calling thread an alternate signal
// stack, so a stack overflow on it is reported too.
void install_crash_reporter();

// The same with another report file; an empty path writes none.
void install_crash_reporter(const std::filesystem::path& report_file);

// A function the reporter calls in the middle of a report. Tests use it to
// fault inside the reporter; null (the default) calls nothing.
void crash_reporter_set_test_hook(void (*hook)());

}  // namespace skf
