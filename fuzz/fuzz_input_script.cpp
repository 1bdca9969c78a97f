// Feeds arbitrary text as the SKF_INPUT_SCRIPT file and applies the script at
// a spread of times. No input may crash the reader, and every entry it keeps
// must come from a line of the script (at most one entry per line, long lines
// counting as several).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "skf/controls.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        char pattern[] = "/tmp/skf-fuzz-script-XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        static std::string folder = pattern;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        });
        std::string p = folder + "/script.txt";
        setenv("SKF_INPUT_SCRIPT", p.c_str(), 1);
        return p;
    }();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::vector<skf::InputScriptEntry> script = skf::load_input_script();
    // The reader takes lines of up to 255 characters; a longer one is read in parts.
    std::size_t parts = 0, run = 0;
    for (std::size_t i = 0; i < size; ++i) {
        ++run;
        if (data[i] == '\n' || run == 255) {
            ++parts;
            run = 0;
        }
    }
    if (run != 0) ++parts;
    if (script.size() > parts) std::abort();
    for (double t : {-1.0, 0.0, 0.5, 1.0, 2.5, 1e9}) {
        skf::PadSample pad;
        skf::apply_script(script, t, pad);
        uint16_t expected = 0;
        for (const skf::InputScriptEntry& e : script) {
            if (e.start <= t && t < e.end) expected |= e.buttons;
        }
        if (pad.buttons != expected) std::abort();
    }
    return 0;
}
