#pragma once
// A build of the program started headless (SDL's dummy drivers, no display,
// no settings override) on a data folder of the test's, until a line of its
// own output shows it has got where the test wants it.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace port_test {

// Runs `exe rom_argument` with stdout and stderr in `out` and `err` until a
// line of stdout matches the extended regular expression `line` (a minute at
// the most), then quits it with SIGTERM, which SDL turns into a quit. The
// program's exit status, or -1 when it did not exit.
inline int run_headless_until(const char* exe, const std::filesystem::path& data, const std::string& rom_argument,
                              const std::filesystem::path& out, const std::filesystem::path& err,
                              const std::string& line) {
    const std::string command =
        "rm -f '" + out.string() + "'; unset DISPLAY SKF_SETTINGS; SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "
        "SKF_DATA_DIR='" + data.string() + "' '" + exe + "' " + rom_argument + " >'" + out.string() + "' 2>'" +
        err.string() + "' & p=$!; for i in $(seq 600); do grep -qaE '" + line + "' '" + out.string() +
        "' && break; sleep 0.1; done; kill -TERM $p; wait $p";
    const int raw = std::system(command.c_str());
    return raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

}  // namespace port_test
